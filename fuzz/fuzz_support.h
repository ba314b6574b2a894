// What every fuzz target shares: taking typed values off the input, and checking a property.
// A failed property aborts, so that libFuzzer keeps the input and the replay test fails on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrow::fuzz {

// Reads values off the front of the input; past its end every value is zero or empty.
class TFuzzInput {
  public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Byte() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }
    template <typename T>
    T Number() {
        T value{};
        const std::size_t count = rest_.size() < sizeof value ? rest_.size() : sizeof value;
        std::memcpy(&value, rest_.data(), count);
        rest_.remove_prefix(count);
        return value;
    }
    // The bytes up to the next `end` byte (which is skipped), or all that is left.
    std::string_view Until(char end) {
        const std::size_t at = rest_.find(end);
        const std::string_view piece = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return piece;
    }
    // Up to `count` bytes.
    std::string_view Take(std::size_t count) {
        const std::string_view piece = rest_.substr(0, count);
        rest_.remove_prefix(piece.size());
        return piece;
    }
    std::string_view Rest() {
        const std::string_view piece = rest_;
        rest_ = {};
        return piece;
    }
    bool Empty() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// Whether a run leaves out the inputs of a known fault: KESTROW_FUZZ_SKIP lists the names of
// faults that were reported to the owner of their code and are not mended yet, so that a long run
// explores past them instead of finding them again and again. The replays never set it.
inline bool Skipping(std::string_view fault) {
    static const std::string skipped = [] {
        const char* value = std::getenv("KESTROW_FUZZ_SKIP");
        return "," + std::string(value ? value : "") + ",";
    }();
    return skipped.find("," + std::string(fault) + ",") != std::string::npos;
}

// Stops the run when a property does not hold, showing what was expected.
inline void Check(bool holds, const char* property, std::string_view detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "Property failed: %s\n", property);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

}  // namespace kestrow::fuzz
