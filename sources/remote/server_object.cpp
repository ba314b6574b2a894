/*
 * Turns each operation on a server object into one request on the session stream and checks that
 * the answer carries the expected body, raising ETransportError otherwise. Failures the server
 * reports are raised by the stream before the answer reaches these methods. The stream returns a
 * reference to its single reply buffer, which the next read overwrites, so each answer is used or
 * swapped out before the next read.
 */
#include "sources/remote/server_object.h"

#include <exception>

#include "kestrow_remote.pb.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/session_stream.h"
#include "sources/remote/variant_proto.h"

namespace kestrow {

namespace v1 = remote::v1;

namespace {

// Reports an answer of the wrong kind for `member`; it never returns, so callers need no code
// after it.
[[noreturn]] void UnexpectedAnswer(const std::string& member) {
    throw ETransportError("The application server gave an unexpected answer to " + member);
}

}  // namespace

TServerObject::TServerObject(std::unique_ptr<TSessionStream> stream, bool loginRequired)
    : stream_(std::move(stream)), loginRequired_(loginRequired) {}

TServerObject::~TServerObject() = default;

bool TServerObject::Broken() const { return stream_->Broken(); }

bool TServerObject::QueryInterface(std::uint64_t object, const std::string& interfaceName) {
    v1::ClientMessage request;
    request.mutable_query_interface()->set_object(object);
    request.mutable_query_interface()->set_interface_name(interfaceName);
    const v1::ServerMessage& reply = stream_->Call(request, "QueryInterface");
    if (!reply.has_interface()) UnexpectedAnswer("QueryInterface");
    return reply.interface().supported();
}

TVariant TServerObject::Invoke(std::uint64_t object, const std::string& member, TInvokeKind kind,
                               const std::vector<TVariant>& arguments) {
    v1::ClientMessage request;
    v1::Invoke* invoke = request.mutable_invoke();
    invoke->set_object(object);
    invoke->set_member(member);
    // Any kind other than PropertyGet is sent as a method call.
    invoke->set_kind(kind == TInvokeKind::PropertyGet ? v1::INVOKE_PROPERTY_GET
                                                      : v1::INVOKE_METHOD);
    for (const TVariant& argument : arguments) VariantToProto(argument, *invoke->add_arguments());
    const v1::ServerMessage& reply = stream_->Call(request, member);
    // A method without a result may be answered by a message with no body at all.
    if (reply.body_case() == v1::ServerMessage::BODY_NOT_SET) return TVariant();
    if (!reply.has_result()) UnexpectedAnswer(member);
    return VariantFromProto(reply.result());
}

TVariant TServerObject::GetProviderNames() {
    static const std::string kMember = "AS_GetProviderNames";
    v1::ClientMessage request;
    // Calling the mutable accessor with no fields set still selects the request's body kind, and
    // that is all this request carries.
    request.mutable_get_provider_names();
    const v1::ServerMessage& reply = stream_->Call(request, kMember);
    if (!reply.has_result()) UnexpectedAnswer(kMember);
    return VariantFromProto(reply.result());
}

void TServerObject::GetRecords(const std::string& provider, std::uint64_t object,
                               int packetRecords, TRecordsSink& sink,
                               const std::string& orderFields) {
    static const std::string kMember = "AS_GetRecords";
    v1::ClientMessage request;
    v1::GetRecords* records = request.mutable_get_records();
    records->set_provider(provider);
    records->set_object(object);
    records->set_packet_records(packetRecords);
    records->set_order_fields(orderFields);
    // Texts come joined in one string per column, not a string each.
    records->set_joined_values(true);
    // A sink that fails stops taking records, but the rest of the answer is still read, so that
    // the stream stays in step for the next call.
    std::exception_ptr sinkFailure;
    // Each sink step runs only while no earlier step failed; the first failure is kept and
    // rethrown after the end message has been read.
    const auto deliver = [&sinkFailure](auto&& step) {
        if (sinkFailure) return;
        try {
            step();
        } catch (...) {
            sinkFailure = std::current_exception();
        }
    };
    // The first answer must be the header. After it, ReadNext takes batches until the end message,
    // and any other body breaks off with UnexpectedAnswer.
    v1::ServerMessage* reply = &stream_->Call(request, kMember);
    if (!reply->has_records_header()) UnexpectedAnswer(kMember);
    deliver([&] { sink.Header(reply->records_header()); });
    for (;;) {
        reply = &stream_->ReadNext(kMember);
        if (reply->has_records_batch()) {
            // The batch is passed as mutable so the sink can swap its rows out of the reply buffer
            // instead of copying them.
            deliver([&] { sink.Batch(*reply->mutable_records_batch()); });
        } else if (reply->has_records_end()) {
            deliver([&] { sink.End(reply->records_end().total_rows()); });
            break;
        } else {
            UnexpectedAnswer(kMember);
        }
    }
    if (sinkFailure) std::rethrow_exception(sinkFailure);
}

void TServerObject::ApplyUpdates(const std::string& provider, std::uint64_t object,
                                 const v1::Delta& delta, int maxErrors,
                                 v1::ApplyUpdatesReply& reply, const std::string& applyId) {
    static const std::string kMember = "AS_ApplyUpdates";
    v1::ClientMessage request;
    v1::ApplyUpdates* apply = request.mutable_apply_updates();
    apply->set_provider(provider);
    apply->set_object(object);
    *apply->mutable_delta() = delta;
    apply->set_max_errors(maxErrors);
    apply->set_apply_id(applyId);
    v1::ServerMessage& answer = stream_->Call(request, kMember);
    if (!answer.has_apply_reply()) UnexpectedAnswer(kMember);
    // Swapping moves the reply out of the stream's buffer into the caller's, so the reply outlives
    // the next call on the stream.
    reply.Swap(answer.mutable_apply_reply());
}

}  // namespace kestrow
