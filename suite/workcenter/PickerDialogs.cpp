/*
 * Builds the two modal pickers of the service object: a calendar that returns a day as "YYYYMMDD"
 * and a filterable list that returns one phrase. Each form lays out fixed-size controls in its
 * constructor, takes its captions from a per-language text table and wires its own events, so a
 * double-click or activation closes it with mrOk. RunDatePicker and RunPhrasePicker create a form
 * with no owner, show it modally, read the result only on mrOk and free the form on every path
 * out.
 */
#include "PickerDialogs.h"

#include "StdCtrls.h"

#include <QCalendarWidget>
#include <QDate>

namespace {

// Subtracted from the selected year for the year label: year 1912 shows 1, year 2000 shows 89.
constexpr int kRocYearOffset = 1911;

struct PickerTexts {
    const char* dayCaption;
    const char* phraseCaption;
    const char* find;
    const char* ok;
    const char* cancel;
    const char* rocYear;
};

const PickerTexts& Texts(std::string_view language) {
    static const PickerTexts chs{"选择日期", "选择片语", "查找:", "确定", "取消", "民国 %1 年"};
    static const PickerTexts cht{"選擇日期", "選擇片語", "尋找:", "確定", "取消", "民國 %1 年"};
    static const PickerTexts eng{
        "Pick a date", "Pick a phrase", "Find:", "OK", "Cancel", "ROC year %1"};
    // Any code other than exactly "CHS" or "CHT", lower-case forms included, falls back to the
    // English texts.
    return language == "CHS" ? chs : language == "CHT" ? cht : eng;
}

// Gives an invalid QDate for text that is not exactly eight characters or names a day that does
// not exist, such as a 30th of February; callers test isValid().
QDate DateFrom8(std::string_view text) {
    if (text.size() != 8) {
        return {};
    }
    return QDate::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                             QStringLiteral("yyyyMMdd"));
}

// Every button gets the same 80 by 26 size. Its modal result is how OK and Cancel end the dialog
// without click handlers, giving the value the Run functions compare with mrOk.
TButton* MakeButton(TForm* form, const char* name, const char* caption, int left, int top,
                    TModalResult result) {
    auto* button = new TButton(form);
    button->SetName(name);
    button->SetParent(form);
    button->SetBounds(left, top, 80, 26);
    button->SetCaption(caption);
    button->SetModalResult(result);
    return button;
}

} // namespace

// The control hands a new QCalendarWidget to its base, and Calendar() casts the base widget back,
// which holds only because this constructor made it.
TCalendarControl::TCalendarControl(TComponent* owner) : TWinControl(owner, new QCalendarWidget) {
    Calendar()->setGridVisible(true);
}

QCalendarWidget* TCalendarControl::Calendar() const {
    return static_cast<QCalendarWidget*>(Widget());
}

TfrmInputDay::TfrmInputDay(TComponent* owner, std::string_view date8, bool rocYears,
                           std::string_view language)
    : TForm(owner), language_(language), rocYears_(rocYears) {
    const PickerTexts& texts = Texts(language_);
    SetName("frmInputDay");
    SetCaption(texts.dayCaption);
    SetBounds(0, 0, 340, 300);
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    calendar_ = new TCalendarControl(this);
    calendar_->SetName("calDay");
    calendar_->SetParent(this);
    calendar_->SetBounds(4, 4, 324, 212);
    lblYear_ = new TLabel(this);
    lblYear_->SetName("lblYear");
    lblYear_->SetParent(this);
    lblYear_->SetBounds(8, 232, 140, 16);
    // Hidden unless rocYears is set, but ShowYear keeps its caption current either way.
    lblYear_->SetVisible(rocYears_);
    btnOk_ = MakeButton(this, "btnOk", texts.ok, 156, 226, mrOk);
    btnOk_->SetDefault(true);
    btnCancel_ = MakeButton(this, "btnCancel", texts.cancel, 244, 226, mrCancel);
    btnCancel_->SetCancel(true);

    const QDate start = DateFrom8(date8);
    // A missing or invalid date8 opens the calendar on today.
    calendar_->Calendar()->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    // The calendar is the context object, so both lambdas are disconnected once it is destroyed;
    // activated (a double-click or Enter on a day) accepts the dialog.
    QObject::connect(calendar_->Calendar(), &QCalendarWidget::selectionChanged,
                     calendar_->Calendar(), [this] { ShowYear(); });
    QObject::connect(calendar_->Calendar(), &QCalendarWidget::activated, calendar_->Calendar(),
                     [this](QDate) { SetModalResult(mrOk); });
    // The first date was set before selectionChanged was connected, so the label is filled here
    // once by hand.
    ShowYear();
    SetActiveControl(calendar_);
}

// QDate rejects a day that does not exist, such as month 2 day 30. The calendar can also keep its
// old selection for a date outside its allowed range, so the read-back decides the result.
bool TfrmInputDay::SetDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return false;
    }
    calendar_->Calendar()->setSelectedDate(date);
    return calendar_->Calendar()->selectedDate() == date;
}

std::string TfrmInputDay::Date8() const {
    return calendar_->Calendar()->selectedDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

void TfrmInputDay::ShowYear() {
    const int year = calendar_->Calendar()->selectedDate().year() - kRocYearOffset;
    lblYear_->SetCaption(QString::fromUtf8(Texts(language_).rocYear).arg(year).toStdString());
}

TfrmPhrase::TfrmPhrase(TComponent* owner, std::vector<std::string> phrases,
                       std::string_view language)
    : TForm(owner), phrases_(std::move(phrases)) {
    const PickerTexts& texts = Texts(language);
    SetName("frmPhrase");
    SetCaption(texts.phraseCaption);
    SetBounds(0, 0, 380, 340);
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    auto* label = new TLabel(this);
    label->SetName("lblFind");
    label->SetParent(this);
    label->SetBounds(8, 12, 48, 16);
    label->SetCaption(texts.find);
    edFilter_ = new TEdit(this);
    edFilter_->SetName("edFilter");
    edFilter_->SetParent(this);
    edFilter_->SetBounds(60, 8, 300, 22);
    lstPhrases_ = new TListBox(this);
    lstPhrases_->SetName("lstPhrases");
    lstPhrases_->SetParent(this);
    lstPhrases_->SetBounds(8, 38, 352, 220);
    btnOk_ = MakeButton(this, "btnOk", texts.ok, 192, 268, mrOk);
    btnOk_->SetDefault(true);
    btnCancel_ = MakeButton(this, "btnCancel", texts.cancel, 280, 268, mrCancel);
    btnCancel_->SetCancel(true);
    // Filter runs before OnChange is wired, so the dialog opens listing every phrase with the
    // first selected.
    Filter();
    edFilter_->OnChange = [this](TObject*) { Filter(); };
    lstPhrases_->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
    SetActiveControl(edFilter_);
}

// Matching is a case-sensitive byte substring search that keeps the original phrase order; an
// empty filter keeps all phrases. Selecting index 0 after each refill lets OK take the top match
// without touching the list.
void TfrmPhrase::Filter() {
    const std::string needle = edFilter_->Text();
    lstPhrases_->Items()->Clear();
    for (const std::string& phrase : phrases_) {
        if (needle.empty() || phrase.find(needle) != std::string::npos) {
            lstPhrases_->Items()->Add(phrase);
        }
    }
    if (lstPhrases_->Items()->Count() > 0) {
        lstPhrases_->SetItemIndex(0);
    }
}

// The range check also covers an ItemIndex of -1, as when the filter left the list empty.
std::string TfrmPhrase::Chosen() const {
    const int index = lstPhrases_->ItemIndex();
    return index >= 0 && index < lstPhrases_->Items()->Count() ? lstPhrases_->Items()->Get(index)
                                                               : std::string();
}

std::string RunDatePicker(std::string_view date8, bool rocYears, std::string_view language) {
    auto* form = Create<TfrmInputDay>(nullptr, date8, rocYears, language);
    // The form has no owner, so this guard frees it when the function leaves, even if ShowModal
    // throws. The returned string is built from the form before the guard's destructor runs.
    struct FreeForm {
        TForm* form;
        ~FreeForm() { form->Free(); }
    } guard{form};
    return form->ShowModal() == mrOk ? form->Date8() : std::string();
}

std::string RunPhrasePicker(std::vector<std::string> phrases, std::string_view language) {
    auto* form = Create<TfrmPhrase>(nullptr, std::move(phrases), language);
    // Frees the ownerless form on every exit, as in RunDatePicker; Chosen() is read before that
    // happens.
    struct FreeForm {
        TForm* form;
        ~FreeForm() { form->Free(); }
    } guard{form};
    return form->ShowModal() == mrOk ? form->Chosen() : std::string();
}
