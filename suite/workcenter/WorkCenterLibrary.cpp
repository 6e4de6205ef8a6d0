// The automation factory of TavrinWorkCenter.so: CreateOleObject("TavrinWorkCenter.Manager")
// finds this library through the registry and asks it for a new object.
#include "WorkCenter.h"

extern "C" __attribute__((visibility("default"))) IDispatch* OleCreateObject(const char* progId) {
    if (!progId || LowerAscii(progId) != LowerAscii(kWorkCenterProgId)) {
        return nullptr;
    }
    return MakeDispatch<TWorkCenterManager>().Detach();
}
