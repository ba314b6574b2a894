// One Broker.Session stream: the life of one server object. Calls go one at a time; every wait
// for the server is bounded (the connect by its deadline, each answer by the call limit), so a
// server that stops answering ends the call with an error instead of holding the program.
// After such a failure the stream is broken and every later call fails at once.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kestrow_remote.grpc.pb.h"
#include "kestrow_remote.pb.h"

namespace kestrow {

class TSessionStream {
  public:
    using Clock = std::chrono::system_clock;

    // `peer` names the server in messages ("10.0.0.7:211", "the local server of Kestrow.Orders").
    TSessionStream(std::shared_ptr<grpc::Channel> channel, std::string peer,
                   std::chrono::milliseconds callLimit);
    ~TSessionStream();
    TSessionStream(const TSessionStream&) = delete;
    TSessionStream& operator=(const TSessionStream&) = delete;

    // Opens the stream and creates the object within what is left of the connect limit after
    // `spent`. Throws ETransportError when the server cannot be reached or does not answer in
    // time, EServerError when it refuses the class.
    remote::v1::Created Open(const std::string& classId, const std::string& progId,
                             std::chrono::milliseconds connectLimit,
                             std::chrono::milliseconds spent);

    // Sends one call (its call_id is set here) and returns its first answer. An `error` answer
    // throws EServerError; a missing member names `member` in
    // "Method '%s' not supported by automation object".
    remote::v1::ServerMessage& Call(remote::v1::ClientMessage& request, const std::string& member);

    // The next answer of the current call (the batches of a records request).
    remote::v1::ServerMessage& ReadNext(const std::string& member);

    // Called while a wait for the server goes on; see TTransportSettings::whileWaiting.
    void SetWhileWaiting(std::function<void(bool)> hook) { whileWaiting_ = std::move(hook); }

    // True once a failure has left the stream unusable.
    bool Broken() const { return !broken_.empty(); }

  private:
    enum Tag : std::uintptr_t { kStart = 1, kWrite, kRead, kWritesDone, kFinish, kTagCount };

    void Start(Tag tag);
    bool WaitFor(Tag tag, Clock::time_point deadline);
    remote::v1::ServerMessage& Receive(Clock::time_point deadline, const std::string& member);
    void Send(const remote::v1::ClientMessage& message, Clock::time_point deadline);
    [[noreturn]] void Fail(const std::string& what);
    [[noreturn]] void ConnectFailed();
    // Ends the call and waits (briefly) for its status; true when the status came.
    bool FinishCall();
    [[noreturn]] void TimedOut(const std::string& what);
    void CheckUsable() const;
    void Close();

    std::string peer_;
    std::chrono::milliseconds callLimit_;
    std::function<void(bool)> whileWaiting_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<remote::v1::Broker::Stub> stub_;
    grpc::ClientContext context_;
    grpc::CompletionQueue queue_;
    std::unique_ptr<grpc::ClientAsyncReaderWriterInterface<remote::v1::ClientMessage,
                                                           remote::v1::ServerMessage>>
        call_;
    bool pending_[kTagCount] = {};
    bool done_[kTagCount] = {};
    bool result_[kTagCount] = {};
    bool finished_ = false;
    grpc::Status status_;
    std::string broken_;  // why the stream can no longer be used; empty while it can
    std::uint64_t nextCallId_ = 1;
    std::uint64_t currentCallId_ = 0;
    remote::v1::ServerMessage reply_;
};

}  // namespace kestrow
