// One server object: the state of one Broker.Session stream. The first message creates the object
// for a configured class; every later message is one call, answered through the reply sink.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "appserver/apply_memory.h"
#include "appserver/config.h"
#include "appserver/password.h"
#include "appserver/server_log.h"
#include "kestrow_remote.pb.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {

namespace v1 = kestrow::remote::v1;

// Where the answers of a stream go; false when the stream is gone.
class TReplySink {
  public:
    virtual ~TReplySink() = default;
    virtual bool Send(const v1::ServerMessage& message) = 0;
    // Whether the client has ended the stream or its connection dropped: nobody waits for an
    // answer any more.
    virtual bool ClientGone() const { return false; }
};

// What every stream of the server shares; all of it is read-only or guards itself.
struct TServerContext {
    const TServerConfig& config;
    const std::vector<TAlias>& aliases;
    TServerLog& log;
    TPasswordChecker& passwords;
    // The outcomes of recent named applies; null: names are not remembered.
    TApplyMemory* applies = nullptr;
};

class TServerObject {
  public:
    // `session` names the stream in the log ("session 12 from ipv4:127.0.0.1:5555"); `address` is
    // where it comes from, which shares the password checks fairly (PeerAddress).
    TServerObject(TServerContext& context, std::string session, std::string address = {});

    // Answers one client message. Returns false when the stream is to end (a failed create).
    bool Handle(const v1::ClientMessage& message, TReplySink& sink);

    const TClassConfig* Class() const { return class_; }
    bool LoggedIn() const { return loggedIn_; }

  private:
    bool Create(const v1::ClientMessage& message, TReplySink& sink);
    void QueryInterface(const v1::ClientMessage& message, TReplySink& sink);
    void Invoke(const v1::ClientMessage& message, TReplySink& sink);
    void Login(const v1::ClientMessage& message, TReplySink& sink);
    void GetRecords(const v1::ClientMessage& message, TReplySink& sink);
    void ApplyUpdates(const v1::ClientMessage& message, TReplySink& sink);

    // The provider names as the class answers them.
    v1::Variant ProviderNames() const;
    // The handle of the provider object for `provider`, made on first use.
    std::uint64_t ProviderObject(const TProviderConfig& provider);
    // The provider a typed record operation is meant for, or null after answering an error.
    const TProviderConfig* TargetProvider(std::uint64_t callId, const std::string& name,
                                          std::uint64_t object, const char* operation,
                                          TReplySink& sink);
    bool ObjectHeld(std::uint64_t object) const { return objects_.count(object) != 0; }

    void Fail(TReplySink& sink, std::uint64_t callId, v1::ErrorCode code, const std::string& text);

    TServerContext& context_;
    std::string session_;
    std::string address_;
    const TClassConfig* class_ = nullptr;
    bool loggedIn_ = false;
    std::string user_;  // the logged-in user
    // Provider objects of an older server: handle -> provider.
    std::map<std::uint64_t, const TProviderConfig*> objects_;
    std::uint64_t nextObject_ = 1;
};

// The answer of a call: `call_id` set, nothing else.
v1::ServerMessage ReplyTo(std::uint64_t callId);

}  // namespace kestrow::appserver
