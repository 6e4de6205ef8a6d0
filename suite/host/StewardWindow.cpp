/*
 * Builds the sign-in dialog and the main shell window in code, placing controls with the shared
 * layout constants. ExecuteSignIn runs the dialog modally and writes back only a sign-in that has
 * both user and company filled. TfrmSteward lists the programs and opens the chosen one through
 * the THostSession it is given. On construction it registers as the session's host window and job
 * handler, and it undoes both in its destructor, so it must be destroyed before the session.
 * Finished jobs arrive through that handler and become rows of the job list.
 */
#include "StewardWindow.h"

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "TypInfo.h"

#include <memory>

namespace {

constexpr int kMargin = 8;
constexpr int kLabelWidth = 80;
constexpr int kEditWidth = 180;
constexpr int kRowHeight = 30;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kProgramListWidth = 220;

// The owner frees the button and the parent places it; every button gets the same fixed size.
TButton* AddButton(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                   int left, int top) {
    auto* button = new TButton(owner);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    button->SetBounds(left, top, kButtonWidth, kButtonHeight);
    return button;
}

} // namespace

STEWARD_REGISTER_CLASS(TfrmSignIn, [](auto&) {});
STEWARD_REGISTER_CLASS(TfrmSteward, [](auto&) {});

// Unknown codes fall back to the number itself, so 7 gives "7".
std::string ResultText(std::int32_t resultCode) {
    switch (resultCode) {
    case kResultNothingDone:
        return "Nothing done";
    case kResultDone:
        return "Done";
    case kResultCancelled:
        return "Cancelled";
    default:
        return std::to_string(resultCode);
    }
}

// ---- Sign-in -------------------------------------------------------------------------------

TfrmSignIn::TfrmSignIn(TComponent* owner) : TForm(owner) {
    SetName("frmSignIn");
    SetCaption("Steward - Sign in");
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    edUser_ = AddField("edUser", "User", 0);
    edCompany_ = AddField("edCompany", "Company", 1);
    edDatabase_ = AddField("edDatabase", "Database", 2);
    // The buttons sit one margin below the three field rows: 8 + 3*30 + 8 = 106.
    const int buttonsTop = kMargin + 3 * kRowHeight + kMargin;
    TButton* ok = AddButton(this, this, "btnOk", "OK", kMargin + kLabelWidth, buttonsTop);
    ok->SetDefault(true);
    // The modal results let the buttons end ShowModal without handlers; Default and Cancel tie
    // them to Enter and Escape.
    ok->SetModalResult(mrOk);
    TButton* cancel = AddButton(this, this, "btnCancel", "Cancel",
                                kMargin + kLabelWidth + kButtonWidth + kMargin, buttonsTop);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    // Width is three margins plus label and edit, 3*8 + 80 + 180 = 284; height is 106 + 25 + 8 =
    // 139.
    SetClientWidth(kMargin * 3 + kLabelWidth + kEditWidth);
    SetClientHeight(buttonsTop + kButtonHeight + kMargin);
}

TEdit* TfrmSignIn::AddField(const char* name, const char* caption, int row) {
    // Row 2 starts at 8 + 2*30 = 68. Its label sits 3 pixels lower so it lines up with the edit's
    // text.
    const int top = kMargin + row * kRowHeight;
    auto* label = new TLabel(this);
    label->SetParent(this);
    label->SetCaption(caption);
    label->SetBounds(kMargin, top + 3, kLabelWidth, 17);
    auto* edit = new TEdit(this);
    edit->SetName(name);
    edit->SetParent(this);
    edit->SetBounds(kMargin + kLabelWidth, top, kEditWidth, 21);
    edit->SetText("");
    return edit;
}

void TfrmSignIn::Fill(const TSignIn& signIn) {
    edUser_->SetText(signIn.user);
    edCompany_->SetText(signIn.company);
    edDatabase_->SetText(signIn.database);
}

TSignIn TfrmSignIn::Read() const {
    TSignIn signIn{edUser_->GetText(), edCompany_->GetText(), edDatabase_->GetText()};
    if (signIn.database.empty())
        signIn.database = signIn.company;
    return signIn;
}

bool ExecuteSignIn(TSignIn& signIn) {
    // The custom deleter calls Free on every return path, including the early returns.
    std::unique_ptr<TfrmSignIn, void (*)(TObject*)> form(Create<TfrmSignIn>(nullptr),
                                                         [](TObject* o) { o->Free(); });
    form->Fill(signIn);
    if (form->ShowModal() != mrOk)
        return false;
    TSignIn entered = form->Read();
    // A confirmed dialog with user or company blank counts as a cancel, and signIn is then left
    // unchanged.
    if (entered.user.empty() || entered.company.empty())
        return false;
    signIn = entered;
    return true;
}

// ---- Main window ---------------------------------------------------------------------------

TfrmSteward::TfrmSteward(TComponent* owner, THostSession& session,
                         std::vector<TProgramItem> programs)
    : TForm(owner), session_(session), programs_(std::move(programs)) {
    SetName("frmSteward");
    const TSignIn& who = session_.SignIn();
    SetCaption("Steward - " + who.user + " @ " + who.company + " (" + who.database + ")");
    SetBounds(0, 0, 760, 420);
    SetPosition(poScreenCenter);

    auto* left = new TPanel(this);
    left->SetParent(this);
    left->SetAlign(alLeft);
    left->SetWidth(kProgramListWidth);
    left->SetCaption("");
    btnOpen_ = AddButton(this, left, "btnOpen", "Open", kMargin, kMargin);
    // The button click and the list double-click share OpenSelected.
    btnOpen_->OnClick = TNotifyEvent(this, &TfrmSteward::OpenSelected);
    lstPrograms_ = new TListBox(this);
    lstPrograms_->SetName("lstPrograms");
    lstPrograms_->SetParent(left);
    lstPrograms_->SetBounds(kMargin, kMargin * 2 + kButtonHeight, kProgramListWidth - 2 * kMargin,
                            320);
    lstPrograms_->OnDblClick = TNotifyEvent(this, &TfrmSteward::OpenSelected);
    for (const TProgramItem& p : programs_)
        lstPrograms_->Items()->Add(p.name == p.code ? p.code : p.code + "  " + p.name);
    if (!programs_.empty())
        lstPrograms_->SetItemIndex(0);

    lvJobs_ = new TListView(this);
    lvJobs_->SetName("lvJobs");
    lvJobs_->SetParent(this);
    lvJobs_->SetAlign(alClient);
    lvJobs_->SetViewStyle(vsReport);
    lvJobs_->SetRowSelect(true);
    lvJobs_->SetReadOnly(true);
    for (const auto& [caption, width] :
         {std::pair{"Time", 140}, {"Program", 90}, {"Result", 100}, {"Value", 160}}) {
        TListColumn* column = lvJobs_->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    // Registers with the session: modules opened afterwards get this window's handle, and finished
    // jobs come back into AddJob.
    session_.SetHostWindow(static_cast<std::int32_t>(Handle()));
    session_.OnJobFinished = [this](const TJobRecord& job) { AddJob(job); };
}

TfrmSteward::~TfrmSteward() {
    // Cleared so that the session, which outlives the window, never calls into a freed form.
    session_.OnJobFinished = nullptr;
    session_.SetHostWindow(0);
}

void TfrmSteward::DoClose(TCloseAction& action) {
    // Closing the main window ends the application unless a handler set caNone to keep it open.
    TForm::DoClose(action);
    if (action != caNone)
        Application->Terminate();
}

void TfrmSteward::OpenSelected(TObject*) {
    // ItemIndex is -1 when nothing is selected; the range check also covers a list out of step
    // with programs_.
    const int index = lstPrograms_->ItemIndex();
    if (index >= 0 && index < static_cast<int>(programs_.size()))
        OpenProgram(programs_[static_cast<std::size_t>(index)].code);
}

bool TfrmSteward::OpenProgram(const std::string& code, const Variant& hostData) {
    // The lookup goes by code, so only programs in this window's list can be opened, including one
    // named by --program.
    for (const TProgramItem& program : programs_) {
        if (program.code != code)
            continue;
        try {
            return session_.OpenProgram(program, hostData);
        } catch (const Exception& e) {
            MessageDlg(e.Message(), mtError, {mbOK}, 0);
            return false;
        }
    }
    MessageDlg("The program " + code + " is not among the programs of the company " +
                   session_.SignIn().company + ".",
               mtError, {mbOK}, 0);
    return false;
}

void TfrmSteward::AddJob(const TJobRecord& job) {
    // The columns fill in order: the caption holds Time, then the sub-items hold Program, Result
    // and Value, matching the columns made in the constructor.
    TListItem* item = lvJobs_->Items()->Add();
    item->SetCaption(job.when);
    item->SubItems()->Add(job.program);
    item->SubItems()->Add(ResultText(job.resultCode));
    item->SubItems()->Add(job.resultValue);
}
