/*
 * Splits a command line into a command word, positional arguments, option values and flags,
 * checked against the option lists the caller gives. Values are kept per option in the order
 * given, so Value, Values and Required all read the same vector.
 */
#include "arguments.h"

#include <algorithm>

namespace kestrow::cli {

TArguments::TArguments(int argc, char** argv, const std::vector<std::string>& valueOptions,
                       const std::vector<std::string>& flags,
                       const std::vector<std::string>& repeatable) {
    auto has = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Only arguments longer than two characters that start with "--" are options; a bare "--"
        // becomes the command or a positional.
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            if (has(valueOptions, argument)) {
                if (i + 1 >= argc) throw TUsageError{argument + " needs a value"};
                if (values_.count(argument) != 0 && !has(repeatable, argument)) {
                    throw TUsageError{argument + " given twice"};
                }
                // The next argument is taken as the value whatever it looks like: "--alias
                // --table" gives --alias the value "--table".
                values_[argument].push_back(argv[++i]);
            } else if (has(flags, argument)) {
                flags_.push_back(argument);
            } else {
                throw TUsageError{"unknown option " + argument};
            }
        } else if (command_.empty()) {
            command_ = argument;
        } else {
            positional_.push_back(argument);
        }
    }
}

std::optional<std::string> TArguments::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    // A key only ever appears through the push above, so its vector holds at least one value.
    return found->second.front();
}

std::vector<std::string> TArguments::Values(const std::string& option) const {
    const auto found = values_.find(option);
    return found == values_.end() ? std::vector<std::string>() : found->second;
}

std::string TArguments::Required(const std::string& option) const {
    auto value = Value(option);
    if (!value) throw TUsageError{option + " is required"};
    return *value;
}

bool TArguments::Flag(const std::string& option) const {
    return std::find(flags_.begin(), flags_.end(), option) != flags_.end();
}

}  // namespace kestrow::cli
