// steward: the suite's client shell. Signs a user in to a company, lists the company's
// programs and opens them as module libraries; a finished program's outcome goes to the job
// list.
//
//   steward [--user U] [--company C] [--database D] [--programs LIST] [--program CODE]
//           [--host-data TEXT]
//
// Without user or company a sign-in window asks. --programs gives the program list
// ("QMER04,TESTMOD=TestModC") instead of the company database.
#include "Dialogs.h"
#include "ProgramCatalog.h"
#include "StewardWindow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Run(const THostOptions& options) {
    TSignIn signIn = options.signIn;
    if (signIn.database.empty())
        signIn.database = signIn.company;
    if ((signIn.user.empty() || signIn.company.empty()) && !ExecuteSignIn(signIn))
        return 1;
    std::vector<TProgramItem> programs;
    try {
        programs =
            options.programs ? ParseProgramList(*options.programs) : ReadCompanyPrograms(signIn);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return 1;
    }
    THostSession session(signIn, ClientPackageFolder());
    TfrmSteward* window = nullptr;
    window = Create<TfrmSteward>(Application, session, programs);
    Application->SetMainForm(window);
    window->Show();
    if (!options.program.empty())
        window->OpenProgram(options.program,
                            options.hostData ? Variant(*options.hostData) : Variant());
    Application->Run();
    window->Free(); // before the session: the window listens to it
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Application->Initialize();
    Application->SetTitle("Steward");
    try {
        const THostOptions options =
            ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "steward: %s\n", e.what());
        return 2;
    }
}
