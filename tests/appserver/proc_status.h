// A field of /proc/PID/status as a number (kB for the memory fields); -1 when it is not there.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace kestrow::testing {

inline long ProcStatus(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

}  // namespace kestrow::testing
