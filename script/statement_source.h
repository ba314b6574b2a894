// The statements of a script, one after another, whichever way the script is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrow {

class TStatementSource {
  public:
    virtual ~TStatementSource() = default;
    // Moves to the next statement; false when the script is used up. Throws EDatabaseError for a
    // statement holding a NUL byte or longer than the limit; Line() then names the line.
    virtual bool Next() = 0;
    // The current statement's text.
    virtual const std::string& Text() const = 0;
    // The zero-based line an error of the current statement names.
    virtual std::int64_t Line() const = 0;
    // How far the script has been read, in bytes.
    virtual std::size_t Offset() const = 0;
};

}  // namespace kestrow
