// The transport to an application server (`msRemote`): names the server and the computer,
// connects over one of three transports and holds the server object while connected.
//
//   ctDCOM          local activation over this user's Unix socket of the class; the registered
//                   command starts the server when nobody answers. Only this computer.
//   ctSockets       TCP to ComputerName:ServerPort (TLS unless the address is loopback).
//   ctOLEnterprise  ComputerName stands for several servers (one name with several addresses,
//                   or names separated by commas), all on ServerPort; the first that answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sources/remote/class_registry.h"
#include "sources/remote/server_object.h"

namespace kestrow {

enum class TConnectType { ctDCOM, ctSockets, ctOLEnterprise };

// How the transport reaches servers: its limits and where this computer's sockets live.
struct TTransportSettings {
    std::chrono::milliseconds connectLimit{10000};  // connecting, including the server's start
    std::chrono::milliseconds callLimit{30000};     // every call (each message of a stream)
    std::filesystem::path runtimeFolder;            // the local-activation sockets' folder
    std::string hostName;                           // this computer's name
    // Called on the waiting thread while a connect or a call has waited for the server a
    // moment: with true every few tens of milliseconds while the wait goes on, then once with
    // false when it ends. The window keeps painting there; empty: the wait just blocks.
    std::function<void(bool waiting)> whileWaiting;

    // Runtime folder $XDG_RUNTIME_DIR/kestrow, else /tmp/kestrow-<uid>; the host's name.
    static TTransportSettings FromEnvironment();
};

class TMidasConnection {
  public:
    TMidasConnection(std::string name, const TClassRegistry& registry,
                     TTransportSettings settings = TTransportSettings::FromEnvironment());
    ~TMidasConnection();
    TMidasConnection(const TMidasConnection&) = delete;
    TMidasConnection& operator=(const TMidasConnection&) = delete;

    const std::string& Name() const { return name_; }

    const std::string& ComputerName() const { return computerName_; }
    void SetComputerName(std::string value) { computerName_ = std::move(value); }

    // Setting a new name resolves it to the class identifier through the registry; a name that
    // is not registered leaves the identifier empty (the connect resolves it again and fails).
    const std::string& ServerName() const { return serverName_; }
    void SetServerName(std::string value);
    const std::string& ServerGUID() const { return serverGuid_; }

    int ServerPort() const { return serverPort_; }
    void SetServerPort(int value) { serverPort_ = value; }

    // Changing the type disconnects first.
    TConnectType ConnectType() const { return connectType_; }
    void SetConnectType(TConnectType value);

    // A server object whose session broke (a call ran out of time, the connection dropped)
    // counts as not connected: setting Connected then makes a new one with the same settings.
    bool Connected() const;
    void SetConnected(bool value);

    // The server object while connected, or broken, else null.
    TServerObject* ServerObject() const { return server_.get(); }
    // Counts the connects, so that a holder of the server object can tell it is still the same.
    std::uint64_t ConnectionSerial() const { return serial_; }

    const TTransportSettings& Settings() const { return settings_; }
    // New settings for the next connect.
    void SetSettings(TTransportSettings settings) { settings_ = std::move(settings); }

  private:
    void Connect();

    std::string name_;
    const TClassRegistry& registry_;
    TTransportSettings settings_;
    std::string computerName_;
    std::string serverName_;
    std::string serverGuid_;
    int serverPort_ = 211;
    TConnectType connectType_ = TConnectType::ctDCOM;
    std::unique_ptr<TServerObject> server_;
    std::uint64_t serial_ = 0;
};

}  // namespace kestrow
