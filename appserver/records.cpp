#include "appserver/records.h"

#include "appserver/server_object.h"

namespace kestrow::appserver {

void SendRecords(const std::vector<TAlias>&, const TProviderConfig&, const remote::v1::GetRecords&,
                 std::uint64_t callId, TReplySink& sink) {
    v1::ServerMessage reply = ReplyTo(callId);
    reply.mutable_error()->set_code(v1::ERROR_NOT_SUPPORTED);
    reply.mutable_error()->set_message("AS_GetRecords is not supported yet");
    sink.Send(reply);
}

}  // namespace kestrow::appserver
