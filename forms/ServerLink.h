// The form's link to the application server ("MainMidas"): where the server runs, which
// server object to open, and the open object itself. An address of 127.0.0.1 means the
// server object lives in this process and is created by its ProgID; any other address is
// reached through the socket connection of the platform.
#pragma once

#include "Classes.h"
#include "SocketConnection.h"
#include "Variant.h"

#include <cstdint>
#include <string>

inline constexpr const char* kLocalServerAddress = "127.0.0.1";

class TServerLink : public TComponent {
    STEWARD_CLASS(TServerLink, TComponent)
    explicit TServerLink(TComponent* owner);
    ~TServerLink() override;

    const std::string& Address() const { return connection_.Address(); }
    void SetAddress(const std::string& address) { connection_.SetAddress(address); }
    std::int32_t Port() const { return connection_.Port(); }
    void SetPort(std::int32_t port) { connection_.SetPort(port); }
    // The ProgID of the server object; empty means there is nothing to open.
    const std::string& ServerName() const { return connection_.ServerName(); }
    void SetServerName(const std::string& name) { connection_.SetServerName(name); }
    // The shared secret a server beyond loopback asks for.
    void SetToken(const std::string& token) { connection_.SetToken(token); }
    void SetConnectTimeoutMs(int ms) { connection_.SetConnectTimeoutMs(ms); }
    // The object broker the link would ask for a server; cleared when the address is set
    // from the configuration.
    TComponent* ObjectBroker() const { return objectBroker_; }
    void SetObjectBroker(TComponent* broker) { objectBroker_ = broker; }

    bool Connected() const { return connected_; }
    bool IsLocal() const { return Address() == kLocalServerAddress; }
    // Opens the server object: created in process for the local address, else through the
    // socket connection. Raises an EOleError-family error (with the reason) when it cannot.
    void Open();
    // Installs an object created elsewhere as the server (local mode).
    void SetAppServer(const Variant& server);
    const Variant& AppServer() const { return appServer_; }
    void Close();

private:
    TSocketConnection connection_;
    TComponent* objectBroker_ = nullptr;
    Variant appServer_;
    bool connected_ = false;
};
