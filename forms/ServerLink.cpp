/*
 * Opens the server object in one of two ways, creating it in process from its ProgID for the local
 * address or opening the socket connection otherwise, and keeps connected_ true only while a
 * usable object is held; Close drops both sides.
 */
#include "ServerLink.h"

#include "Dispatch.h"
#include "TypInfo.h"

STEWARD_REGISTER_CLASS(TServerLink, [](auto&) {});

TServerLink::TServerLink(TComponent* owner) : TComponent(owner) {}

TServerLink::~TServerLink() {
    Close();
}

void TServerLink::Open() {
    if (connected_)
        return;
    if (ServerName().empty())
        throw EOleError("No server object named for the application server connection");
    if (IsLocal()) {
        SetAppServer(CreateOleObject(ServerName()));
        return;
    }
    connection_.Open();
    appServer_ = connection_.AppServer();
    connected_ = true;
}

void TServerLink::SetAppServer(const Variant& server) {
    connection_.SetAppServer(server);
    appServer_ = server;
    // An empty or null object leaves the link unconnected, so a later Open tries again.
    connected_ = !VarIsEmpty(server) && !VarIsNull(server);
}

void TServerLink::Close() {
    appServer_.Clear();
    connection_.Close();
    connected_ = false;
}
