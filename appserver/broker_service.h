// The Broker service: every Session stream is one server object, served on its own thread by
// gRPC's synchronous server, admitted within the server's limits (TSessionTable).
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "appserver/server_object.h"
#include "appserver/session_table.h"
#include "kestrow_remote.grpc.pb.h"

namespace kestrow::appserver {

// How many streams are open, and since when none is: what ends an idle server.
class TActivity {
  public:
    void StreamOpened();
    void StreamClosed();
    // Whether no stream has been open for `idle` (counted from the start at first).
    bool IdleFor(std::chrono::steady_clock::duration idle);
    int OpenStreams();

  private:
    std::mutex mutex_;
    int open_ = 0;
    std::chrono::steady_clock::time_point lastClosed_ = std::chrono::steady_clock::now();
};

// Serves Broker.Session with the messages read as bytes, so that one that does not decode is
// answered with ERROR_BAD_REQUEST instead of passing for the end of the stream.
class TBrokerService final : public remote::v1::Broker::Service {
  public:
    using TRawStream = grpc::ServerReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>;

    TBrokerService(TServerContext& context, TActivity& activity, TSessionTable& sessions);

    grpc::Status Serve(grpc::ServerContext* context, TRawStream* stream);

  private:
    TServerContext& context_;
    TActivity& activity_;
    TSessionTable& sessions_;
    std::atomic<std::uint64_t> nextSession_{1};
};

}  // namespace kestrow::appserver
