/*
 * Starts the headless application once per process, choosing the offscreen Qt platform unless one
 * is already set and cancelling every modal window.
 */
#include "Forms.h"
#include "FuzzInput.h"

#include <cstdlib>

namespace fuzz {

void StartHeadlessApplication() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        SetModalHandler([](TCustomForm&) -> TModalResult { return mrCancel; });
        return true;
    }();
    (void)started;
}

} // namespace fuzz
