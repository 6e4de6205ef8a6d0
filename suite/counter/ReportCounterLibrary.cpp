// The automation factory of ReportCounterS.so: CreateOleObject("ReportCounterS.dmReportCounter")
// finds this library through the registry and asks it for a new object.
#include "ReportCounter.h"

extern "C" __attribute__((visibility("default"))) IDispatch* OleCreateObject(const char* progId) {
    if (!progId || LowerAscii(progId) != LowerAscii(kReportCounterProgId)) {
        return nullptr;
    }
    return MakeDispatch<TReportCounter>().Detach();
}
