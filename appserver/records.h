// The records of a provider, read through the engine library and sent as one header, batches of
// bounded size and an end.
#pragma once

#include <cstdint>
#include <vector>

#include "appserver/config.h"
#include "kestrow_remote.pb.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {

class TReplySink;

// Rows per batch when the client leaves the choice to the server, and the most it may ask for.
inline constexpr std::uint32_t kDefaultBatchRows = 1000;
// A batch is sent once its values reach this many bytes, whatever its row count.
inline constexpr std::size_t kBatchBytes = 1 << 20;

// Opens the provider's data and sends records_header, records_batch(es) and records_end, all
// answering `callId`. Engine failures are thrown (EDatabaseError and kin) before or between the
// messages; the caller answers them with an error.
void SendRecords(const std::vector<TAlias>& aliases, const TProviderConfig& provider,
                 const remote::v1::GetRecords& request, std::uint64_t callId, TReplySink& sink);

}  // namespace kestrow::appserver
