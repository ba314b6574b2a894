/*
 * Gives the client dataset two forms of TAppServer over one connection's server object. The direct
 * form passes each call straight on with 0 as the provider object. The emulation form first
 * resolves the provider name to a server-side object, remembers it per name, and passes that
 * object instead. Both look the server object up on every call, so a call fails with
 * ETransportError whenever the connection has no server object at that moment.
 */
#include "sources/remote/app_server_forms.h"

#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace v1 = remote::v1;

namespace {

TServerObject& ServerObjectOf(const TMidasConnection& connection) {
    TServerObject* object = connection.ServerObject();
    if (!object) throw ETransportError(connection.Name() + ": Not connected");
    return *object;
}

class TDirectAppServer : public TAppServer {
  public:
    explicit TDirectAppServer(TMidasConnection& connection) : connection_(connection) {}

    TVariant AS_GetProviderNames() override {
        return ServerObjectOf(connection_).GetProviderNames();
    }

    void AS_GetRecords(const std::string& provider, int packetRecords,
                       TRecordsSink& sink) override {
        // The direct form passes 0 in the place where the emulation passes a provider object.
        ServerObjectOf(connection_).GetRecords(provider, 0, packetRecords, sink);
    }

    void AS_GetRecordsInOrder(const std::string& provider, int packetRecords,
                              const std::string& orderFields, TRecordsSink& sink) override {
        // orderFields is passed on; whether the server honoured it is stated in the header the
        // sink receives.
        ServerObjectOf(connection_).GetRecords(provider, 0, packetRecords, sink, orderFields);
    }

    void AS_ApplyUpdates(const std::string& provider, const v1::Delta& delta, int maxErrors,
                         v1::ApplyUpdatesReply& reply) override {
        ServerObjectOf(connection_).ApplyUpdates(provider, 0, delta, maxErrors, reply);
    }

    void AS_ApplyUpdatesNamed(const std::string& provider, const std::string& applyId,
                              const v1::Delta& delta, int maxErrors,
                              v1::ApplyUpdatesReply& reply) override {
        // applyId is passed on as well, so a server that remembers named applies can answer a
        // repeat with the first outcome.
        ServerObjectOf(connection_).ApplyUpdates(provider, 0, delta, maxErrors, reply, applyId);
    }

  private:
    TMidasConnection& connection_;
};

class TProviderServerEmulation : public TAppServer {
  public:
    explicit TProviderServerEmulation(TMidasConnection& connection) : connection_(connection) {}

    TVariant AS_GetProviderNames() override {
        // The names are fetched late-bound, as a method call with no arguments.
        return ServerObjectOf(connection_).Invoke(0, "GetProviderNames", TInvokeKind::Method, {});
    }

    void AS_GetRecords(const std::string& provider, int packetRecords,
                       TRecordsSink& sink) override {
        // Resolved before the request, so a name the server does not know fails with ERemoteError
        // before any records are asked for.
        const std::uint64_t object = ProviderObject(provider);
        ServerObjectOf(connection_).GetRecords(provider, object, packetRecords, sink);
    }

    void AS_GetRecordsInOrder(const std::string& provider, int packetRecords,
                              const std::string& orderFields, TRecordsSink& sink) override {
        const std::uint64_t object = ProviderObject(provider);
        ServerObjectOf(connection_).GetRecords(provider, object, packetRecords, sink, orderFields);
    }

    void AS_ApplyUpdates(const std::string& provider, const v1::Delta& delta, int maxErrors,
                         v1::ApplyUpdatesReply& reply) override {
        const std::uint64_t object = ProviderObject(provider);
        ServerObjectOf(connection_).ApplyUpdates(provider, object, delta, maxErrors, reply);
    }

    void AS_ApplyUpdatesNamed(const std::string& provider, const std::string& applyId,
                              const v1::Delta& delta, int maxErrors,
                              v1::ApplyUpdatesReply& reply) override {
        const std::uint64_t object = ProviderObject(provider);
        ServerObjectOf(connection_).ApplyUpdates(provider, object, delta, maxErrors, reply,
                                                 applyId);
    }

  private:
    // The provider's object: from "GetProvider", or, when that fails or gives no object, from
    // the server object's property of the provider's name. It must offer IProvider.
    std::uint64_t ProviderObject(const std::string& provider) {
        // A remembered object is reused without asking the server again, so each name is resolved
        // at most once per instance.
        const auto known = providers_.find(provider);
        if (known != providers_.end()) return known->second;
        TServerObject& server = ServerObjectOf(connection_);
        TVariant object;
        // An EServerError from "GetProvider" is swallowed and the property lookup below is tried
        // instead; other exceptions pass through.
        try {
            object = server.Invoke(0, "GetProvider", TInvokeKind::Method, {TVariant::Text(provider)});
        } catch (const EServerError&) {
        }
        if (!object.IsObject()) {
            object = server.Invoke(0, provider, TInvokeKind::PropertyGet, {});
            if (!object.IsObject()) {
                throw ERemoteError(FormatMessage(
                    "Provider name \"%s\" was not recognized by the server", provider));
            }
        }
        // Checked before caching, so only objects that answered for IProvider are remembered.
        if (!server.QueryInterface(object.AsObject(), "IProvider"))
            throw ERemoteError("Interface not supported");
        providers_.emplace(provider, object.AsObject());
        return object.AsObject();
    }

    TMidasConnection& connection_;
    // Maps a provider name to its server object. It is filled only by ProviderObject and never
    // cleared.
    std::map<std::string, std::uint64_t> providers_;
};

}  // namespace

// The returned object holds the connection by reference, so the connection must outlive it.
std::unique_ptr<TAppServer> MakeDirectAppServer(TMidasConnection& connection) {
    return std::make_unique<TDirectAppServer>(connection);
}

std::unique_ptr<TAppServer> MakeProviderServerEmulation(TMidasConnection& connection) {
    return std::make_unique<TProviderServerEmulation>(connection);
}

}  // namespace kestrow
