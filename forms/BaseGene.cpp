#include "BaseGene.h"

#include "TypInfo.h"

namespace {

constexpr const char* kGenericVersionStamp = "870401-0.00.00";

// Positions in the host parameter array.
constexpr int kUserIndex = 0;
constexpr int kDbNameIndex = 2;
constexpr int kHostWindowIndex = 3;
constexpr int kHostExtraIndex = 4;

int HighBound(const Variant& array) {
    return VarIsArray(array) ? VarArrayHighBound(array, 1) : -1;
}

} // namespace

STEWARD_REGISTER_CLASS(TfrmBaseGene, [](auto&) {});

TfrmBaseGene::TfrmBaseGene(TComponent* owner) : TKTForm(owner) {
    versionStamp_ = kGenericVersionStamp;
}

void TfrmBaseGene::SetModuleFileName(const std::string& path) {
    moduleFileName_ = path;
}

bool TfrmBaseGene::StartWithParameters(const Variant& params) {
    // A company means the form has been started before.
    if (!companyId_.empty())
        return false;
    try {
        const int high = HighBound(params);
        hostWindowHandle_ = high >= kHostWindowIndex ? params[kHostWindowIndex].AsInteger() : 0;
        if (high >= kHostExtraIndex)
            hostExtraValue_ = params[kHostExtraIndex];
    } catch (const Exception&) {
        return false;
    }
    ReadHostTexts(params);
    return true;
}

// User, company and database in that order; the first element that is missing or not
// text-like leaves it and the ones after it empty.
void TfrmBaseGene::ReadHostTexts(const Variant& params) {
    std::string* targets[] = {&userId_, &companyId_, &dbName_};
    for (std::string* target : targets)
        target->clear();
    try {
        for (int i = kUserIndex; i <= kDbNameIndex; ++i)
            *targets[i] = params[i].AsString();
    } catch (const Exception&) {
    }
}

void TfrmBaseGene::ReceiveHostData(const Variant& payload) {
    hostData_ = payload;
}

void TfrmBaseGene::DoClose(TCloseAction& action) {
    action = caFree;
    inherited::DoClose(action);
}
