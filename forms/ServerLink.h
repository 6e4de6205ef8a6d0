// The form's link to the application server ("MainMidas"): where the server runs, which
// server object to open, and the open object itself. An address of 127.0.0.1 means the
// server object lives in this process and is created by its ProgID; any other address needs
// the socket transport, which this link reports as unavailable until it is wired in.
#pragma once

#include "Classes.h"
#include "Variant.h"

#include <cstdint>
#include <string>

inline constexpr const char* kLocalServerAddress = "127.0.0.1";

class TServerLink : public TComponent {
    STEWARD_CLASS(TServerLink, TComponent)
    explicit TServerLink(TComponent* owner);
    ~TServerLink() override;

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& address) { address_ = address; }
    std::int32_t Port() const { return port_; }
    void SetPort(std::int32_t port) { port_ = port; }
    // The ProgID of the server object; empty means there is nothing to open.
    const std::string& ServerName() const { return serverName_; }
    void SetServerName(const std::string& name) { serverName_ = name; }
    // The object broker the link would ask for a server; cleared when the address is set
    // from the configuration.
    TComponent* ObjectBroker() const { return objectBroker_; }
    void SetObjectBroker(TComponent* broker) { objectBroker_ = broker; }

    bool Connected() const { return connected_; }
    bool IsLocal() const { return address_ == kLocalServerAddress; }
    // Opens the server object: in process for the local address, else through the socket
    // transport. Raises EOleError (with the reason) when it cannot.
    void Open();
    // Installs an object created elsewhere as the server (local mode).
    void SetAppServer(const Variant& server);
    const Variant& AppServer() const { return appServer_; }
    void Close();

private:
    std::string address_;
    std::int32_t port_ = 0;
    std::string serverName_;
    TComponent* objectBroker_ = nullptr;
    Variant appServer_;
    bool connected_ = false;
};
