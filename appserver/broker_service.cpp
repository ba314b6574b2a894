/*
 * Serves each Broker Session stream on gRPC's synchronous thread, reading each message as raw
 * bytes so that one that does not decode is refused instead of ending the stream. Serve first
 * admits the session through TSessionTable, giving it a hook that cancels the call, then counts
 * the stream as open in TActivity for as long as the handler runs. Each message read is decoded,
 * handed to a TServerObject together with a TStreamSink that writes its replies, and bracketed by
 * the session's Busy and Idle marks. The loop ends when the client closes the stream, a send
 * fails, the object returns false or an unreadable message cannot be answered.
 */
#include "appserver/broker_service.h"

#include <optional>

#include <grpcpp/support/proto_buffer_reader.h>

#include "appserver/client_message.h"
#include "appserver/delta_limits.h"

namespace kestrow::appserver {
namespace {

using TStream = TBrokerService::TRawStream;

// Serializes each reply itself because the stream carries raw bytes; a false return from Send ends
// the loop in Serve.
class TStreamSink final : public TReplySink {
  public:
    TStreamSink(TStream& stream, grpc::ServerContext& context)
        : stream_(stream), context_(context) {}
    bool Send(const v1::ServerMessage& message) override {
        grpc::ByteBuffer bytes;
        bool own = false;
        if (!grpc::SerializationTraits<v1::ServerMessage>::Serialize(message, &bytes, &own).ok())
            return false;
        return stream_.Write(bytes);
    }
    // Reports cancellation of the gRPC call, whether by the client or by the session table's
    // TryCancel hook.
    bool ClientGone() const override { return context_.IsCancelled(); }

  private:
    TStream& stream_;
    grpc::ServerContext& context_;
};

// Counts the stream as open for the lifetime of the handler, whatever way it ends.
class TOpenStream {
  public:
    // Constructed only after admission succeeds, so a refused session never counts as an open
    // stream.
    explicit TOpenStream(TActivity& activity) : activity_(activity) { activity_.StreamOpened(); }
    ~TOpenStream() { activity_.StreamClosed(); }
    TOpenStream(const TOpenStream&) = delete;
    TOpenStream& operator=(const TOpenStream&) = delete;

  private:
    TActivity& activity_;
};

// The client message in `bytes`; throws EUnreadableMessage.
v1::ClientMessage ReadClientMessage(grpc::ByteBuffer& bytes) {
    // Parses straight from the buffer's slices; only on failure are they copied into one string,
    // which UnreadableMessage reads again for a call id.
    v1::ClientMessage message;
    grpc::ProtoBufferReader reader(&bytes);
    if (message.ParseFromZeroCopyStream(&reader)) return message;
    std::vector<grpc::Slice> slices;
    std::string whole;
    // If the dump fails, `whole` stays empty and the refusal names no call.
    if (bytes.Dump(&slices).ok()) {
        for (const grpc::Slice& slice : slices)
            whole.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    throw UnreadableMessage(whole);
}

}  // namespace

TBrokerService::TBrokerService(TServerContext& context, TActivity& activity,
                               TSessionTable& sessions)
    : context_(context), activity_(activity), sessions_(sessions) {
    // The generated handler would decode each message itself and end the stream quietly when one
    // does not decode; this one hands over the bytes.
    MarkMethodStreamed(0, new grpc::internal::BidiStreamingHandler<TBrokerService, grpc::ByteBuffer,
                                                                   grpc::ByteBuffer>(
                              [](TBrokerService* service, grpc::ServerContext* context,
                                 TRawStream* stream) { return service->Serve(context, stream); },
                              this));
}

void TActivity::StreamOpened() {
    std::lock_guard lock(mutex_);
    ++open_;
}

void TActivity::StreamClosed() {
    std::lock_guard lock(mutex_);
    --open_;
    // The time IdleFor counts from; before any stream has closed it is the time of construction.
    lastClosed_ = std::chrono::steady_clock::now();
}

int TActivity::OpenStreams() {
    std::lock_guard lock(mutex_);
    return open_;
}

bool TActivity::IdleFor(std::chrono::steady_clock::duration idle) {
    std::lock_guard lock(mutex_);
    // With an idle time of 300 s and the last stream closed 200 s ago this is false; any open
    // stream makes it false as well.
    return open_ == 0 && std::chrono::steady_clock::now() - lastClosed_ >= idle;
}

grpc::Status TBrokerService::Serve(grpc::ServerContext* context, TStream* stream) {
    std::optional<TSessionTable::TSession> admitted;
    try {
        // Admission throws ESessionRefused when the server's limits leave no room; the hook
        // cancels this call when the session table ends it.
        admitted.emplace(sessions_.Admit(context->peer(), [context] { context->TryCancel(); }));
    } catch (const ESessionRefused& e) {
        context_.log.Write("session from " + context->peer() + " refused: " + e.Message());
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, e.Message());
    }
    TSessionTable::TSession& session = *admitted;
    TOpenStream open(activity_);
    // Atomic, since each stream's Serve runs on its own thread.
    const std::string name =
        "session " + std::to_string(nextSession_++) + " from " + context->peer();
    context_.log.Write(name + ": opened");
    TServerObject object(context_, name, PeerAddress(context->peer()));
    TStreamSink sink(*stream, *context);
    grpc::ByteBuffer bytes;
    bool going = true;
    while (going && stream->Read(&bytes)) {
        // Busy and Idle bracket each message, so the idle limit counts only the time between
        // calls.
        session.Busy();
        v1::ClientMessage message;
        try {
            message = ReadClientMessage(bytes);
        } catch (const EUnreadableMessage& e) {
            context_.log.Write(name + ": " + e.Message());
            // The refusal is sent before deciding whether the stream can go on; if sending fails,
            // the loop ends on its own.
            going = sink.Send(RefusalOf(e));
            // Without a call to answer, or before the object exists, the stream cannot go on.
            if (!e.CallReadable() || object.Class() == nullptr) {
                context_.log.Write(name + ": closed");
                return {grpc::StatusCode::INVALID_ARGUMENT, e.Message()};
            }
            session.Idle();
            continue;
        }
        try {
            going = object.Handle(message, sink);
        } catch (const std::exception& e) {
            // Nothing a call does may take the server down; the call gets the failure's text.
            context_.log.Write(name + ": call failed: " + e.what());
            v1::ServerMessage reply = ReplyTo(message.call_id());
            reply.mutable_error()->set_code(v1::ERROR_UNSPECIFIED);
            reply.mutable_error()->set_message(e.what());
            going = sink.Send(reply);
        }
        if (IsLargeRequest(message)) {
            // The parsed request keeps its parts for the next one unless it is dropped.
            v1::ClientMessage().Swap(&message);
            // Runs only after large requests, so the cost of returning freed memory is not paid on
            // every call.
            ReleaseFreeMemory();
        }
        session.Idle();
    }
    // True when the session table ended the session for idleness; the log then says why it closed.
    if (session.EndedIdle()) {
        context_.log.Write(name + ": ended after " +
                           std::to_string(context_.config.limits.sessionIdleSeconds) +
                           " s without a call");
    }
    context_.log.Write(name + ": closed");
    return grpc::Status::OK;
}

}  // namespace kestrow::appserver
