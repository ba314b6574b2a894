#include "appserver/server_object.h"

#include <chrono>
#include <thread>

#include "appserver/apply_updates.h"
#include "appserver/delta_limits.h"
#include "appserver/log_text.h"
#include "appserver/records.h"
#include "appserver/text_util.h"

namespace kestrow::appserver {
namespace {

const char* KindName(TClassKind kind) {
    switch (kind) {
        case TClassKind::Appserver:
            return "appserver";
        case TClassKind::Provider:
            return "provider";
        case TClassKind::Dispatch:
            return "dispatch";
    }
    return "?";
}

constexpr const char* kLoginFailed = "Invalid user name or password";

// The typed operations as an older server's callers name them.
const char* OperationName(v1::ClientMessage::BodyCase body) {
    switch (body) {
        case v1::ClientMessage::kGetProviderNames:
            return "AS_GetProviderNames";
        case v1::ClientMessage::kGetRecords:
            return "AS_GetRecords";
        case v1::ClientMessage::kApplyUpdates:
            return "AS_ApplyUpdates";
        default:
            return "";
    }
}

}  // namespace

v1::ServerMessage ReplyTo(std::uint64_t callId) {
    v1::ServerMessage reply;
    reply.set_call_id(callId);
    return reply;
}

TServerObject::TServerObject(TServerContext& context, std::string session, std::string address)
    : context_(context), session_(std::move(session)), address_(std::move(address)) {}

void TServerObject::Fail(TReplySink& sink, std::uint64_t callId, v1::ErrorCode code,
                         const std::string& text) {
    v1::ServerMessage reply = ReplyTo(callId);
    reply.mutable_error()->set_code(code);
    reply.mutable_error()->set_message(text);
    sink.Send(reply);
}

bool TServerObject::Handle(const v1::ClientMessage& message, TReplySink& sink) {
    const std::uint64_t callId = message.call_id();
    if (class_ == nullptr) {
        if (message.body_case() != v1::ClientMessage::kCreate) {
            context_.log.Write(session_ + ": first message is not create");
            Fail(sink, callId, v1::ERROR_BAD_REQUEST, "The first message must create the object");
            return false;
        }
        return Create(message, sink);
    }
    const auto body = message.body_case();
    if (body == v1::ClientMessage::kQueryInterface) {
        QueryInterface(message, sink);
        return true;
    }
    if (body == v1::ClientMessage::kCreate || body == v1::ClientMessage::BODY_NOT_SET) {
        Fail(sink, callId, v1::ERROR_BAD_REQUEST,
             body == v1::ClientMessage::kCreate ? "The object of this stream exists already"
                                                : "A message without a call");
        return true;
    }
    const bool isLogin = body == v1::ClientMessage::kInvoke && message.invoke().object() == 0 &&
                         message.invoke().member() == "Login" &&
                         class_->login != TLoginMode::Absent;
    if (!isLogin && class_->login == TLoginMode::Required && !loggedIn_) {
        Fail(sink, callId, v1::ERROR_NOT_LOGGED_IN,
             "Not logged in: this server requires a login first");
        return true;
    }
    if (body == v1::ClientMessage::kInvoke) {
        Invoke(message, sink);
        return true;
    }
    // An older server has no typed operations; only its provider objects take record calls.
    const bool toProviderObject =
        (body == v1::ClientMessage::kGetRecords && message.get_records().object() != 0) ||
        (body == v1::ClientMessage::kApplyUpdates && message.apply_updates().object() != 0);
    if (class_->kind == TClassKind::Provider && !toProviderObject) {
        Fail(sink, callId, v1::ERROR_UNKNOWN_MEMBER, OperationName(body));
        return true;
    }
    switch (body) {
        case v1::ClientMessage::kGetProviderNames: {
            v1::ServerMessage reply = ReplyTo(callId);
            *reply.mutable_result() = ProviderNames();
            sink.Send(reply);
            break;
        }
        case v1::ClientMessage::kGetRecords:
            GetRecords(message, sink);
            break;
        case v1::ClientMessage::kApplyUpdates:
            ApplyUpdates(message, sink);
            break;
        default:
            Fail(sink, callId, v1::ERROR_BAD_REQUEST, "Unknown message");
            break;
    }
    return true;
}

bool TServerObject::Create(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::CreateObject& create = message.create();
    const TClassConfig* cls = context_.config.FindClass(create.class_id(), create.prog_id());
    const bool progIdMatches =
        cls != nullptr && (create.prog_id().empty() || create.class_id().empty() ||
                           EqualIgnoringCase(cls->progId, create.prog_id()));
    if (cls == nullptr || !progIdMatches) {
        const std::string asked = create.class_id().empty() ? create.prog_id() : create.class_id();
        context_.log.Write(session_ + ": no class " + LoggedText(asked));
        Fail(sink, message.call_id(), v1::ERROR_UNKNOWN_CLASS,
             "No class '" + asked + "' on this server");
        return false;
    }
    class_ = cls;
    context_.log.Write(session_ + ": object of " + cls->progId + " (" + KindName(cls->kind) + ")");
    v1::ServerMessage reply = ReplyTo(message.call_id());
    v1::Created* created = reply.mutable_created();
    created->set_class_id(cls->classId);
    created->set_prog_id(cls->progId);
    created->set_login_required(cls->login == TLoginMode::Required);
    sink.Send(reply);
    return true;
}

void TServerObject::QueryInterface(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::QueryInterface& query = message.query_interface();
    bool supported = false;
    if (query.object() == 0) {
        supported = query.interface_name() == "IAppServer" && class_->kind == TClassKind::Appserver;
    } else if (ObjectHeld(query.object())) {
        supported = query.interface_name() == "IProvider";
    } else {
        Fail(sink, message.call_id(), v1::ERROR_NO_OBJECT,
             "No object " + std::to_string(query.object()));
        return;
    }
    v1::ServerMessage reply = ReplyTo(message.call_id());
    reply.mutable_interface()->set_supported(supported);
    sink.Send(reply);
}

void TServerObject::Invoke(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::Invoke& invoke = message.invoke();
    const std::uint64_t callId = message.call_id();
    if (invoke.object() != 0) {
        // Provider objects carry no late-bound members of their own.
        if (!ObjectHeld(invoke.object())) {
            Fail(sink, callId, v1::ERROR_NO_OBJECT, "No object " + std::to_string(invoke.object()));
        } else {
            Fail(sink, callId, v1::ERROR_UNKNOWN_MEMBER, invoke.member());
        }
        return;
    }
    const bool method = invoke.kind() == v1::INVOKE_METHOD;
    if (method && invoke.member() == "Login" && class_->login != TLoginMode::Absent) {
        Login(message, sink);
        return;
    }
    if (class_->kind == TClassKind::Provider) {
        v1::ServerMessage reply = ReplyTo(callId);
        if (method && invoke.member() == "GetProviderNames") {
            *reply.mutable_result() = ProviderNames();
            sink.Send(reply);
            return;
        }
        if (method && invoke.member() == "GetProvider") {
            if (invoke.arguments_size() != 1 || !invoke.arguments(0).has_text()) {
                Fail(sink, callId, v1::ERROR_BAD_REQUEST,
                     "GetProvider takes one text: the provider's name");
                return;
            }
            const TProviderConfig* provider = class_->FindProvider(invoke.arguments(0).text());
            if (provider != nullptr) {
                reply.mutable_result()->set_object(ProviderObject(*provider));
            } else {
                reply.mutable_result()->mutable_null();
            }
            sink.Send(reply);
            return;
        }
        if (!method) {
            if (const TProviderConfig* provider = class_->FindProvider(invoke.member())) {
                reply.mutable_result()->set_object(ProviderObject(*provider));
                sink.Send(reply);
                return;
            }
        }
    }
    Fail(sink, callId, v1::ERROR_UNKNOWN_MEMBER, invoke.member());
}

void TServerObject::Login(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::Invoke& invoke = message.invoke();
    if (invoke.arguments_size() != 2 || !invoke.arguments(0).has_text() ||
        !invoke.arguments(1).has_text()) {
        Fail(sink, message.call_id(), v1::ERROR_BAD_REQUEST,
             "Login takes two texts: the user name and the password");
        return;
    }
    const std::string& user = invoke.arguments(0).text();
    const TUserConfig* found = class_->FindUser(user);
    const std::string* standIn =
        class_->users.empty() ? nullptr : &class_->users.front().passwordHash;
    bool ok = false;
    try {
        ok = context_.passwords.Check(user, found != nullptr ? &found->passwordHash : nullptr,
                                      invoke.arguments(1).text(), standIn, address_);
    } catch (const ELoginBusy& busy) {
        // Not checked: the address has as many logins waiting as it may.
        context_.log.Write(session_ + ": login for user " + LoggedText(user) +
                           " not checked: too many logins of " + address_ + " wait");
        std::this_thread::sleep_for(std::chrono::milliseconds(context_.config.loginDelayMs));
        Fail(sink, message.call_id(), v1::ERROR_LOGIN_FAILED, busy.Message());
        return;
    }
    if (!ok) {
        context_.log.Write(session_ + ": login failed for user " + LoggedText(user));
        std::this_thread::sleep_for(std::chrono::milliseconds(context_.config.loginDelayMs));
        Fail(sink, message.call_id(), v1::ERROR_LOGIN_FAILED, kLoginFailed);
        return;
    }
    loggedIn_ = true;
    user_ = user;
    context_.log.Write(session_ + ": user " + LoggedText(user) + " logged in");
    v1::ServerMessage reply = ReplyTo(message.call_id());
    reply.mutable_result();  // empty: "Login" has no result
    sink.Send(reply);
}

v1::Variant TServerObject::ProviderNames() const {
    v1::Variant names;
    const auto& providers = class_->providers;
    switch (class_->namesReply) {
        case TNamesReply::Array: {
            v1::VariantArray* array = names.mutable_array();
            array->set_lower_bound(0);
            for (const TProviderConfig& provider : providers)
                array->add_items()->set_text(provider.name);
            break;
        }
        case TNamesReply::Null:
            names.mutable_null();
            break;
        case TNamesReply::Single:
            if (providers.empty()) {
                names.mutable_null();
            } else {
                names.set_text(providers.front().name);
            }
            break;
    }
    return names;
}

std::uint64_t TServerObject::ProviderObject(const TProviderConfig& provider) {
    for (const auto& [handle, held] : objects_) {
        if (held == &provider) return handle;
    }
    const std::uint64_t handle = nextObject_++;
    objects_[handle] = &provider;
    return handle;
}

const TProviderConfig* TServerObject::TargetProvider(std::uint64_t callId, const std::string& name,
                                                     std::uint64_t object, const char* operation,
                                                     TReplySink& sink) {
    if (object != 0) {
        const auto held = objects_.find(object);
        if (held == objects_.end()) {
            Fail(sink, callId, v1::ERROR_NO_OBJECT,
                 std::string(operation) + ": no object " + std::to_string(object));
            return nullptr;
        }
        return held->second;
    }
    const TProviderConfig* provider = class_->FindProvider(name);
    if (provider == nullptr) {
        Fail(sink, callId, v1::ERROR_UNKNOWN_PROVIDER,
             "Provider name \"" + name + "\" was not recognized by the server");
    }
    return provider;
}

void TServerObject::GetRecords(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::GetRecords& request = message.get_records();
    const TProviderConfig* provider = TargetProvider(message.call_id(), request.provider(),
                                                     request.object(), "AS_GetRecords", sink);
    if (provider == nullptr) return;
    try {
        SendRecords(context_.aliases, *provider, request, message.call_id(), sink);
    } catch (const std::exception& e) {
        context_.log.Write(session_ + ": records of " + provider->name + " failed: " + e.what());
        Fail(sink, message.call_id(), v1::ERROR_DATABASE, e.what());
    }
}

void TServerObject::ApplyUpdates(const v1::ClientMessage& message, TReplySink& sink) {
    const v1::ApplyUpdates& request = message.apply_updates();
    const TProviderConfig* provider = TargetProvider(message.call_id(), request.provider(),
                                                     request.object(), "AS_ApplyUpdates", sink);
    if (provider == nullptr) return;
    if (provider->readOnly || provider->table.empty()) {
        Fail(sink, message.call_id(), v1::ERROR_READ_ONLY,
             "Provider \"" + provider->name + "\" takes no changes");
        return;
    }
    try {
        CheckDeltaLimits(request.delta(), context_.config.limits);
        const auto clientGone = [&sink] { return sink.ClientGone(); };
        // A named apply sent again gets the outcome of its first run.
        std::unique_ptr<TApplyMemory::TTurn> turn;
        if (context_.applies != nullptr && !request.apply_id().empty()) {
            const std::string name = class_->progId + '\n' + std::to_string(user_.size()) + ':' +
                                     user_ + '\n' + request.apply_id();
            turn = context_.applies->Begin(name, ApplyDigest(request), clientGone);
        }
        v1::ServerMessage reply = ReplyTo(message.call_id());
        if (turn && turn->Remembered() != nullptr) {
            *reply.mutable_apply_reply() = *turn->Remembered();
            reply.mutable_apply_reply()->set_remembered(true);
            context_.log.Write(session_ + ": " + std::to_string(request.delta().changes_size()) +
                               " change(s) to " + provider->name +
                               " sent again; answered with the outcome of their first apply");
            sink.Send(reply);
            return;
        }
        *reply.mutable_apply_reply() = ApplyDelta(context_.aliases, *provider, request, clientGone);
        if (turn) turn->Remember(reply.apply_reply());
        context_.log.Write(session_ + ": " + std::to_string(request.delta().changes_size()) +
                           " change(s) to " + provider->name + ", " +
                           std::to_string(reply.apply_reply().error_count()) + " refused");
        sink.Send(reply);
    } catch (const EBadDelta& e) {
        Fail(sink, message.call_id(), v1::ERROR_BAD_REQUEST, e.Message());
    } catch (const EClientGone&) {
        context_.log.Write(session_ + ": the client left during the apply; its " +
                           std::to_string(request.delta().changes_size()) + " change(s) to " +
                           provider->name + " were rolled back");
    } catch (const std::exception& e) {
        context_.log.Write(session_ + ": changes to " + provider->name + " failed: " + e.what());
        Fail(sink, message.call_id(), v1::ERROR_DATABASE, e.what());
    }
}

}  // namespace kestrow::appserver
