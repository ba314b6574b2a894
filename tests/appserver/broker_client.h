// A bare protocol client for the server tests: one Broker.Session stream, messages sent and read
// one by one, every read bounded by the stream's deadline.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "kestrow_remote.grpc.pb.h"

namespace kestrow::testing {

namespace v1 = kestrow::remote::v1;

// Holds one Broker.Session call for the whole life of the object. The channel, the stub and the
// context outlive the stream they open, which is why they are members and not locals of the
// constructor. Call ids count up from 1 for each stream, and a test is expected to finish with
// Close or let the destructor cancel the call.
class TBrokerStream {
  public:
    // `target` as gRPC takes it: "127.0.0.1:PORT", "unix:/path".
    explicit TBrokerStream(
        const std::string& target,
        std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials(),
        std::chrono::seconds deadline = std::chrono::seconds(20),
        const grpc::ChannelArguments& arguments = {})
        : channel_(grpc::CreateCustomChannel(target, credentials, arguments)),
          stub_(v1::Broker::NewStub(channel_)) {
        // The deadline is one fixed point in time, not a limit for each read: with the default 20
        // s, every read after 20 s from construction fails, however recent the last message was.
        context_.set_deadline(std::chrono::system_clock::now() + deadline);
        // The deadline has to be on the context before Session starts the call, because the call
        // takes its deadline from the context when it starts.
        stream_ = stub_->Session(&context_);
    }

    ~TBrokerStream() {
        // When Close already ran, Finish was called once and must not run again. Otherwise the
        // call is cancelled first, so that Finish returns instead of waiting for a server that may
        // never end the stream.
        if (stream_ && !finished_) {
            context_.TryCancel();
            stream_->Finish();
        }
    }

    // False once the stream is broken, cancelled or past its deadline; each caller decides whether
    // that is an error.
    bool Send(const v1::ClientMessage& message) { return stream_->Write(message); }

    // The next message; throws when the stream ended instead.
    v1::ServerMessage Read() {
        v1::ServerMessage message;
        if (!stream_->Read(&message)) throw std::runtime_error("the stream ended");
        return message;
    }
    // Same as Read but reports the end of the stream with false, for tests that expect the server
    // to refuse or drop the stream.
    bool TryRead(v1::ServerMessage& message) { return stream_->Read(&message); }

    // Sends a call and reads its one answer.
    v1::ServerMessage Call(v1::ClientMessage message) {
        // Each call takes the next id from the counter that NextCallId also advances, so ids never
        // repeat within one stream.
        message.set_call_id(++lastCall_);
        if (!Send(message)) throw std::runtime_error("the stream is closed");
        v1::ServerMessage reply = Read();
        // Only the very next message is read. An event or an answer to an id sent by hand fails
        // here rather than being taken for this call's answer.
        if (reply.call_id() != lastCall_) throw std::runtime_error("answer to another call");
        return reply;
    }

    v1::ServerMessage Create(const std::string& progId, const std::string& classId = {}) {
        v1::ClientMessage message;
        message.mutable_create()->set_prog_id(progId);
        message.mutable_create()->set_class_id(classId);
        return Call(message);
    }

    v1::ServerMessage Invoke(const std::string& member,
                             std::initializer_list<std::string> texts = {},
                             v1::InvokeKind kind = v1::INVOKE_METHOD, std::uint64_t object = 0) {
        v1::ClientMessage message;
        v1::Invoke* invoke = message.mutable_invoke();
        invoke->set_member(member);
        invoke->set_kind(kind);
        invoke->set_object(object);
        for (const std::string& text : texts) invoke->add_arguments()->set_text(text);
        return Call(message);
    }

    v1::ServerMessage Login(const std::string& user, const std::string& password) {
        return Invoke("Login", {user, password});
    }

    v1::ServerMessage QueryInterface(const std::string& name, std::uint64_t object = 0) {
        v1::ClientMessage message;
        message.mutable_query_interface()->set_interface_name(name);
        message.mutable_query_interface()->set_object(object);
        return Call(message);
    }

    // Applies a Delta to a provider; -1: no limit of refusals.
    v1::ServerMessage ApplyUpdates(const std::string& provider, const v1::Delta& delta,
                                   int maxErrors = -1) {
        v1::ClientMessage message;
        message.mutable_apply_updates()->set_provider(provider);
        *message.mutable_apply_updates()->mutable_delta() = delta;
        message.mutable_apply_updates()->set_max_errors(maxErrors);
        return Call(message);
    }

    v1::ServerMessage ProviderNames() {
        v1::ClientMessage message;
        // Setting the empty message chooses the request kind; a ClientMessage without this line
        // would carry no request at all.
        message.mutable_get_provider_names();
        return Call(message);
    }

    // Ends the client's side and waits for the server to end the stream.
    grpc::Status Close() {
        // WritesDone tells the server that no more calls come. Reading until false drains any
        // messages still queued, and Finish then reports how the server ended the stream.
        stream_->WritesDone();
        v1::ServerMessage rest;
        while (stream_->Read(&rest)) {
        }
        // Marks the call as finished before Finish, so the destructor neither cancels nor finishes
        // it a second time.
        finished_ = true;
        return stream_->Finish();
    }

    // Gives a test building its own message an id from the same counter, so a later Call cannot
    // reuse it.
    std::uint64_t NextCallId() { return ++lastCall_; }

  private:
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<v1::Broker::Stub> stub_;
    grpc::ClientContext context_;
    std::unique_ptr<grpc::ClientReaderWriter<v1::ClientMessage, v1::ServerMessage>> stream_;
    std::uint64_t lastCall_ = 0;
    bool finished_ = false;
};

}  // namespace kestrow::testing
