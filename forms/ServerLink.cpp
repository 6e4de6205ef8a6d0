#include "ServerLink.h"

#include "Dispatch.h"
#include "TypInfo.h"

STEWARD_REGISTER_CLASS(TServerLink, [](auto&) {});

TServerLink::TServerLink(TComponent* owner) : TComponent(owner) {}

TServerLink::~TServerLink() = default;

void TServerLink::Open() {
    if (connected_)
        return;
    if (serverName_.empty())
        throw EOleError("No server object named for the application server connection");
    if (IsLocal()) {
        SetAppServer(CreateOleObject(serverName_));
        return;
    }
    // The remote transport is not part of this build yet; say so rather than pretend.
    throw EOleError("Cannot reach the application server at " + address_ +
                    ": the socket connection is not available");
}

void TServerLink::SetAppServer(const Variant& server) {
    appServer_ = server;
    connected_ = !VarIsEmpty(server) && !VarIsNull(server);
}

void TServerLink::Close() {
    appServer_.Clear();
    connected_ = false;
}
