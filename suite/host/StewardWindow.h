// The shell's windows: the sign-in dialog and the main window, which lists the company's
// programs, opens them through the host session and keeps the list of finished jobs.
#pragma once

#include "Forms.h"
#include "HostSession.h"

#include <string>
#include <vector>

class TButton;
class TEdit;
class TListBox;
class TListView;

class TfrmSignIn : public TForm {
    STEWARD_CLASS(TfrmSignIn, TForm)
    explicit TfrmSignIn(TComponent* owner);

    void Fill(const TSignIn& signIn);
    TSignIn Read() const;

private:
    TEdit* AddField(const char* name, const char* caption, int row);
    TEdit* edUser_ = nullptr;
    TEdit* edCompany_ = nullptr;
    TEdit* edDatabase_ = nullptr;
};

// Asks for what signIn lacks. False when the user cancels or leaves user or company empty;
// an empty database is the company's.
bool ExecuteSignIn(TSignIn& signIn);

class TfrmSteward : public TForm {
    STEWARD_CLASS(TfrmSteward, TForm)
    TfrmSteward(TComponent* owner, THostSession& session, std::vector<TProgramItem> programs);
    ~TfrmSteward() override;

    // Opens a program of the list; a failure is shown to the user and the shell goes on.
    // False when the program did not open.
    bool OpenProgram(const std::string& code, const Variant& hostData = Variant());

    TListBox* ProgramList() const { return lstPrograms_; }
    TListView* JobList() const { return lvJobs_; }

protected:
    void DoClose(TCloseAction& action) override;

private:
    void OpenSelected(TObject* sender);
    void AddJob(const TJobRecord& job);

    THostSession& session_;
    std::vector<TProgramItem> programs_;
    TListBox* lstPrograms_ = nullptr;
    TButton* btnOpen_ = nullptr;
    TListView* lvJobs_ = nullptr;
};

// The text shown for a result code: "Done", "Cancelled", "Nothing done" or the number.
std::string ResultText(std::int32_t resultCode);
