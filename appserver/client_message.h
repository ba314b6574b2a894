// Reading a client's message off the wire. A message the server cannot decode (bytes that are
// no protobuf message, or a text field that is not valid UTF-8) is refused with
// ERROR_BAD_REQUEST, never taken for the end of the stream.
#pragma once

#include <cstdint>
#include <string_view>


#include "generate/errors.h"
#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// A message that could not be decoded. `CallId()` is the call it was meant to be when its outer
// layer still names one (0 otherwise); `CallReadable()` tells whether it did.
class EUnreadableMessage : public Exception {
  public:
    EUnreadableMessage(std::string message, std::uint64_t callId, bool callReadable)
        : Exception(std::move(message)), callId_(callId), callReadable_(callReadable) {}
    std::uint64_t CallId() const { return callId_; }
    bool CallReadable() const { return callReadable_; }

  private:
    std::uint64_t callId_;
    bool callReadable_;
};

// Decodes the message in `bytes`; throws EUnreadableMessage.
remote::v1::ClientMessage DecodeClientMessage(std::string_view bytes);

// The refusal of a message that failed to decode from `bytes`: names the call when it can.
EUnreadableMessage UnreadableMessage(std::string_view bytes);

// The answer that refuses an unreadable message.
remote::v1::ServerMessage RefusalOf(const EUnreadableMessage& error);

}  // namespace kestrow::appserver
