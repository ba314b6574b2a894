/*
 * Refuses a Delta with too many changes or too many encoded bytes, and lets the caller hand freed
 * heap back to the system after a large apply request.
 */
#include "appserver/delta_limits.h"

#include <malloc.h>

#include <string>

#include "appserver/apply_updates.h"

namespace kestrow::appserver {

void CheckDeltaLimits(const remote::v1::Delta& delta, const TServerLimits& limits) {
    // The count test runs first and reads a stored count, while ByteSizeLong walks the whole
    // message to compute the encoded size.
    if (delta.changes_size() > limits.maxDeltaChanges) {
        throw EBadDelta("The Delta holds " + std::to_string(delta.changes_size()) +
                        " changes; this server takes at most " +
                        std::to_string(limits.maxDeltaChanges) +
                        " in one apply: apply them in parts");
    }
    const std::size_t bytes = delta.ByteSizeLong();
    if (bytes > static_cast<std::size_t>(limits.maxDeltaBytes)) {
        throw EBadDelta("The Delta takes " + std::to_string(bytes) +
                        " bytes; this server takes at most " +
                        std::to_string(limits.maxDeltaBytes) + " in one apply: apply it in parts");
    }
}

bool IsLargeRequest(const remote::v1::ClientMessage& message) {
    // 1 MiB. Only apply_updates messages count, so any other message is never large however big it
    // is.
    constexpr std::size_t kLargeRequest = 1 << 20;
    return message.has_apply_updates() && message.ByteSizeLong() >= kLargeRequest;
}

void ReleaseFreeMemory() {
    ::malloc_trim(0);
}

}  // namespace kestrow::appserver
