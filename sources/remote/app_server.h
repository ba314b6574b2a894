// The application-server interface as the client dataset sees it: the three operations of
// IAppServer. The remote-server component hands out one of these whether the server offers
// IAppServer itself, is driven late-bound (ForceAppServer) or is an older provider server.
#pragma once

#include <cstdint>
#include <string>

#include "sources/remote/variant.h"

namespace kestrow::remote::v1 {
class RecordsHeader;
class RecordsBatch;
class Delta;
class ApplyUpdatesReply;
}  // namespace kestrow::remote::v1

namespace kestrow {

// Receives the records of one AS_GetRecords as they arrive: the header, any number of batches,
// then the end. A batch may be taken apart (swapped out) by the sink.
class TRecordsSink {
  public:
    virtual ~TRecordsSink() = default;
    virtual void Header(const remote::v1::RecordsHeader& header) = 0;
    virtual void Batch(remote::v1::RecordsBatch& batch) = 0;
    virtual void End(std::uint64_t totalRows) = 0;
};

class TAppServer {
  public:
    virtual ~TAppServer() = default;

    // The provider names as the server answers: normally an array of texts, but any value.
    virtual TVariant AS_GetProviderNames() = 0;

    // The records of a provider (`packetRecords` -1: all of them), streamed into the sink.
    virtual void AS_GetRecords(const std::string& provider, int packetRecords,
                               TRecordsSink& sink) = 0;

    // The same, asking for the records in the order of the fields named as a client dataset's
    // index field names ("city;id"). The header says whether they come so (ordered); a server
    // that cannot order them, or an older one, sends them in the provider's own order.
    virtual void AS_GetRecordsInOrder(const std::string& provider, int packetRecords,
                                      const std::string& orderFields, TRecordsSink& sink) {
        static_cast<void>(orderFields);
        AS_GetRecords(provider, packetRecords, sink);
    }

    // Sends a delta; `reply` receives the error count and the refused changes.
    virtual void AS_ApplyUpdates(const std::string& provider, const remote::v1::Delta& delta,
                                 int maxErrors, remote::v1::ApplyUpdatesReply& reply) = 0;

    // The same, with the apply named by `applyId`: a server that remembers named applies answers
    // a repeat with the outcome of the first run. Sent unnamed where the name cannot travel.
    virtual void AS_ApplyUpdatesNamed(const std::string& provider, const std::string& applyId,
                                      const remote::v1::Delta& delta, int maxErrors,
                                      remote::v1::ApplyUpdatesReply& reply) {
        static_cast<void>(applyId);
        AS_ApplyUpdates(provider, delta, maxErrors, reply);
    }
};

}  // namespace kestrow
