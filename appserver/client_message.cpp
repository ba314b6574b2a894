/*
 * Decodes client messages and, for any that fail, builds an EUnreadableMessage by reading the
 * bytes again as bare protobuf fields, so the refusal can name the call it was meant to be.
 * RefusalOf turns that into an ERROR_BAD_REQUEST reply addressed to that call id.
 */
#include "appserver/client_message.h"

#include <google/protobuf/unknown_field_set.h>

namespace kestrow::appserver {

namespace v1 = remote::v1;

v1::ClientMessage DecodeClientMessage(std::string_view bytes) {
    v1::ClientMessage message;
    // ParseFromArray takes an int length, so a larger buffer is refused as unreadable instead of
    // being cut short.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
        !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        throw UnreadableMessage(bytes);
    }
    return message;
}

EUnreadableMessage UnreadableMessage(std::string_view bytes) {
    // The outer layer read without the message's types: well-formed fields of any content.
    google::protobuf::UnknownFieldSet outer;
    // True when the bytes are valid protobuf framing even though the typed parse failed, for
    // example because a string field holds invalid UTF-8.
    const bool framed = bytes.size() <= static_cast<std::size_t>(INT32_MAX) &&
                        outer.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    std::uint64_t callId = 0;
    bool named = false;
    if (framed) {
        for (int i = 0; i < outer.field_count(); ++i) {
            const google::protobuf::UnknownField& field = outer.field(i);
            // The last call_id wins, as it does for a message that decodes.
            if (field.number() == v1::ClientMessage::kCallIdFieldNumber &&
                field.type() == google::protobuf::UnknownField::TYPE_VARINT) {
                callId = field.varint();
                named = true;
            }
        }
    }
    // With call id 7 the text begins "The message of call 7".
    std::string text = named ? "The message of call " + std::to_string(callId)
                             : std::string("A message");
    text += framed ? " cannot be decoded: a part of it is malformed or a text in it is not "
                     "valid UTF-8; nothing of it was done"
                   : " cannot be decoded: it is not a message of the protocol; nothing of it "
                     "was done";
    return EUnreadableMessage(std::move(text), callId, named);
}

v1::ServerMessage RefusalOf(const EUnreadableMessage& error) {
    v1::ServerMessage reply;
    reply.set_call_id(error.CallId());
    reply.mutable_error()->set_code(v1::ERROR_BAD_REQUEST);
    reply.mutable_error()->set_message(error.Message());
    return reply;
}

}  // namespace kestrow::appserver
