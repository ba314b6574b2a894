// A time limit as messages show it: "10 s", "250 ms".
#pragma once

#include <chrono>
#include <string>

namespace kestrow {

inline std::string LimitText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace kestrow
