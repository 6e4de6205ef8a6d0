// The connection to the application server: TCP to the server daemon, speaking the frames
// of RpcCodec.h. AppServer is a dispatch object whose late-bound calls run on the server
// object named ServerName; in local mode an in-process object is installed instead and the
// same calls reach it directly. Every wait is bounded: a caller never waits longer than the
// connect or call time-out, and every failure raises an EOleError-family error.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <cstdint>
#include <memory>
#include <string>

// The server is down, refused the connection, or dropped it.
STEWARD_DECLARE_EXCEPTION(ESocketError, EOleError);
// The server did not connect or answer within the time-out.
STEWARD_DECLARE_EXCEPTION(ESocketTimeout, ESocketError);

// An error raised by the server object, carried back by class name and message.
class ERemoteError : public EOleError {
public:
    ERemoteError(std::string remoteClassName, std::string message)
        : EOleError(std::move(message)), remoteClassName_(std::move(remoteClassName)) {}

    // The class of the error on the server, e.g. "EOleError", "EConvertError".
    const std::string& RemoteClassName() const noexcept { return remoteClassName_; }
    std::string ClassName() const override { return "ERemoteError"; }

private:
    std::string remoteClassName_;
};

namespace rpc {
class ClientChannel;
}

class TSocketConnection {
public:
    static constexpr int kDefaultPort = 211;
    static constexpr int kDefaultConnectTimeoutMs = 5'000;
    static constexpr int kDefaultCallTimeoutMs = 60'000;

    TSocketConnection();
    ~TSocketConnection();
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;

    const std::string& Address() const noexcept { return address_; }
    void SetAddress(std::string address) { address_ = std::move(address); }
    int Port() const noexcept { return port_; }
    void SetPort(int port) { port_ = port; }
    // ProgID of the server object the connection works with.
    const std::string& ServerName() const noexcept { return serverName_; }
    void SetServerName(std::string name) { serverName_ = std::move(name); }
    // The shared secret a server bound beyond loopback asks for; empty sends none.
    const std::string& Token() const noexcept { return token_; }
    void SetToken(std::string token) { token_ = std::move(token); }
    int ConnectTimeoutMs() const noexcept { return connectTimeoutMs_; }
    void SetConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }
    int CallTimeoutMs() const noexcept { return callTimeoutMs_; }
    void SetCallTimeoutMs(int ms) { callTimeoutMs_ = ms; }

    // True while the socket is open (the server may still drop it; the next call tells).
    bool Connected() const noexcept;
    void SetConnected(bool connected);
    // Connects, greets and has the server make the ServerName object. Raises ESocketError
    // (down, refused), ESocketTimeout, or ERemoteError when the server turns the greeting
    // down (wrong token, unknown server object). No effect when already connected.
    void Open();
    // Closes the socket and drops an installed in-process server object.
    void Close() noexcept;

    // The server object: the installed in-process object when there is one, else a proxy
    // whose calls travel to the server (opening the connection first when needed).
    Variant AppServer();
    // Installs an in-process server object (local mode); an empty variant removes it.
    void SetAppServer(const Variant& object);
    bool IsLocal() const noexcept { return !VarIsEmpty(localServer_); }

    // The class name the server reported for its object ("" before a connection).
    std::string ServerClass() const;

private:
    std::string address_ = "127.0.0.1";
    int port_ = kDefaultPort;
    std::string serverName_;
    std::string token_;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int callTimeoutMs_ = kDefaultCallTimeoutMs;
    std::shared_ptr<rpc::ClientChannel> channel_;
    Variant proxy_;
    Variant localServer_;
};
