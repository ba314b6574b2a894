/*
 * Builds the program's error messages: ComponentMessage puts a component's name before its text,
 * DatabaseError throws that as EDatabaseError, and FormatMessage fills in one "%s".
 */
#include "errors.h"

namespace kestrow {

std::string ComponentMessage(const std::string& componentName, const std::string& message) {
    if (componentName.empty()) return message;
    return componentName + ": " + message;
}

void DatabaseError(const std::string& componentName, const std::string& message) {
    throw EDatabaseError(ComponentMessage(componentName, message));
}

std::string FormatMessage(const std::string& pattern, const std::string& argument) {
    const auto at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    // Only the first "%s" is replaced.
    return pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

}  // namespace kestrow
