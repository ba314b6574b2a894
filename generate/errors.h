// The exception classes of the program. Every failure travels as one of these; the window shows
// `Message()` in its error box, the command-line tool prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrow {

// Root of the program's own exceptions.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// An operation the program itself refuses ("No fields selected", an unsupported data type).
class EInvalidOp : public Exception {
  public:
    using Exception::Exception;
};

// Raised by the data components; messages they raise themselves carry the component's name.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// The text-file layer: carries the system error code it was raised for.
class EInOutError : public Exception {
  public:
    EInOutError(int code, const std::string& message) : Exception(message), code_(code) {}
    int ErrorCode() const { return code_; }

  private:
    int code_;
};

// Builds the message of a component's own error: "name: message" (just the message when the
// component has no name).
std::string ComponentMessage(const std::string& componentName, const std::string& message);

// Throws EDatabaseError with the component's name in front of the message.
[[noreturn]] void DatabaseError(const std::string& componentName, const std::string& message);

// printf-style "%s" substitution of one argument, as the messages of the program use it.
std::string FormatMessage(const std::string& pattern, const std::string& argument);

}  // namespace kestrow
