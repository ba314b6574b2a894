// The size of a Delta against the server's limits, checked before anything of it is applied.
#pragma once

#include "appserver/server_limits.h"
#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// Throws EBadDelta (apply_updates.h) when the Delta holds more changes or bytes than the limits.
void CheckDeltaLimits(const remote::v1::Delta& delta, const TServerLimits& limits);

// Whether a request is large enough that the memory it took is handed back to the system after it.
bool IsLargeRequest(const remote::v1::ClientMessage& message);

// Hands back to the system what the allocator keeps of freed memory.
void ReleaseFreeMemory();

}  // namespace kestrow::appserver
