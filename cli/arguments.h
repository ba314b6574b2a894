// The command line of kestrow-cli, taken apart.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::cli {

// Thrown for a command line that does not fit the usage; the tool prints the usage and exits 2.
struct TUsageError {
    std::string message;
};

class TArguments {
  public:
    // `valueOptions`: options that take a value ("--alias"); `flags`: options without one;
    // `repeatable`: value options that may be given more than once ("--table").
    TArguments(int argc, char** argv, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flags,
               const std::vector<std::string>& repeatable = {});

    const std::string& Command() const { return command_; }
    const std::vector<std::string>& Positional() const { return positional_; }
    // The value of an option; of a repeated one, the first.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of an option, in the order given.
    std::vector<std::string> Values(const std::string& option) const;
    // The value of an option that must be given; TUsageError "--x is required" without it.
    std::string Required(const std::string& option) const;
    bool Flag(const std::string& option) const;

  private:
    std::string command_;
    std::vector<std::string> positional_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> flags_;
};

}  // namespace kestrow::cli
