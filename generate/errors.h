// The exception classes of the program. Every failure travels as one of these; the window shows
// `Message()` in its error box, the command-line tool prints it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrow {

// Root of the program's own exceptions.
// The message can be amended on the way up (a script run adds the line of the failing statement),
// so that the exception keeps its class.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

  private:
    std::string message_;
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

// One entry of an engine's failure: the engine's code, its finer (native) code and its text.
struct TDBError {
    int ErrorCode = 0;
    int NativeError = 0;
    std::string Message;
    std::string SqlState;  // the five-character SQL state, for engines that report one
};

// A failure reported by a database engine. The message is the engine's own; `Errors` holds the
// engine's entries (the first one carries the message), and callers may add entries of their own.
class EDBEngineError : public EDatabaseError {
  public:
    EDBEngineError(std::string message, std::vector<TDBError> errors)
        : EDatabaseError(std::move(message)), errors_(std::move(errors)) {}
    const std::vector<TDBError>& Errors() const { return errors_; }
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    void AddError(TDBError error) { errors_.push_back(std::move(error)); }

  private:
    std::vector<TDBError> errors_;
};

// An index outside a list ("List index out of bounds (%d)").
class EListError : public Exception {
  public:
    using Exception::Exception;
};

// The text-file layer: carries the system error code it was raised for. A failure of a named
// file may also carry the file's name (empty for standard output) and the system's own errno,
// which the message leaves out and the command-line tool adds.
class EInOutError : public Exception {
  public:
    EInOutError(int code, const std::string& message) : Exception(message), code_(code) {}
    EInOutError(int code, const std::string& message, std::string fileName, int systemError)
        : Exception(message),
          code_(code),
          fileName_(std::move(fileName)),
          systemError_(systemError) {}
    int ErrorCode() const { return code_; }
    const std::string& FileName() const { return fileName_; }
    // The errno of the failure; 0 when not known.
    int SystemError() const { return systemError_; }

  private:
    int code_;
    std::string fileName_;
    int systemError_ = 0;
};

// Builds the message of a component's own error: "name: message" (just the message when the
// component has no name).
std::string ComponentMessage(const std::string& componentName, const std::string& message);

// Throws EDatabaseError with the component's name in front of the message.
[[noreturn]] void DatabaseError(const std::string& componentName, const std::string& message);

// printf-style "%s" substitution of one argument, as the messages of the program use it.
std::string FormatMessage(const std::string& pattern, const std::string& argument);

}  // namespace kestrow
