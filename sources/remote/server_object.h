// The server object: one object created on an application server, living as long as its stream.
// Every call is synchronous and bounded by the call limit; a call that runs out of time, or a
// dropped connection, leaves the object broken, and every later call on it fails at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/remote/app_server.h"
#include "sources/remote/variant.h"

namespace kestrow {

enum class TInvokeKind { Method, PropertyGet };

class TSessionStream;

class TServerObject {
  public:
    // Takes over an opened stream whose object was created.
    TServerObject(std::unique_ptr<TSessionStream> stream, bool loginRequired);
    ~TServerObject();
    TServerObject(const TServerObject&) = delete;
    TServerObject& operator=(const TServerObject&) = delete;

    // Handles: 0 is the server object itself, others come from calls (provider objects).
    bool QueryInterface(std::uint64_t object, const std::string& interfaceName);

    // A late-bound call by name. A member the object lacks throws EServerError
    // "Method '%s' not supported by automation object" with `member`.
    TVariant Invoke(std::uint64_t object, const std::string& member, TInvokeKind kind,
                    const std::vector<TVariant>& arguments);

    // The IAppServer operations; `object` (when not 0) sends records and updates to a provider
    // object of an older server.
    TVariant GetProviderNames();
    // A non-empty `orderFields` asks for the records in that order (see AS_GetRecordsInOrder).
    void GetRecords(const std::string& provider, std::uint64_t object, int packetRecords,
                    TRecordsSink& sink, const std::string& orderFields = {});
    // A non-empty `applyId` names the apply, so that sending it again is answered with the
    // outcome of its first run.
    void ApplyUpdates(const std::string& provider, std::uint64_t object,
                      const remote::v1::Delta& delta, int maxErrors,
                      remote::v1::ApplyUpdatesReply& reply, const std::string& applyId = {});

    bool LoginRequired() const { return loginRequired_; }
    // True once a call has failed for want of an answer or a connection.
    bool Broken() const;

  private:
    std::unique_ptr<TSessionStream> stream_;
    bool loginRequired_;
};

}  // namespace kestrow
