// The date picker and the phrase picker of the service object.
#pragma once

#include "Forms.h"

#include <string>
#include <string_view>
#include <vector>

class QCalendarWidget;
class TButton;
class TEdit;
class TLabel;
class TListBox;

class TCalendarControl : public TWinControl {
public:
    explicit TCalendarControl(TComponent* owner);
    QCalendarWidget* Calendar() const;
};

class TfrmInputDay : public TForm {
public:
    // date8 "YYYYMMDD" is the day shown first; rocYears adds the year counted from 1912.
    TfrmInputDay(TComponent* owner, std::string_view date8, bool rocYears,
                 std::string_view language);

    TCalendarControl* CalendarControl() const { return calendar_; }
    // False for a day that does not exist.
    bool SetDate(int year, int month, int day);
    std::string Date8() const;
    TLabel* YearLabel() const { return lblYear_; }

private:
    void ShowYear();
    std::string language_;
    bool rocYears_ = false;
    TCalendarControl* calendar_ = nullptr;
    TLabel* lblYear_ = nullptr;
    TButton* btnOk_ = nullptr;
    TButton* btnCancel_ = nullptr;
};

class TfrmPhrase : public TForm {
public:
    TfrmPhrase(TComponent* owner, std::vector<std::string> phrases, std::string_view language);

    TEdit* FilterEdit() const { return edFilter_; }
    TListBox* List() const { return lstPhrases_; }
    // The selected phrase; empty when none is selected.
    std::string Chosen() const;

private:
    void Filter();
    std::vector<std::string> phrases_;
    TEdit* edFilter_ = nullptr;
    TListBox* lstPhrases_ = nullptr;
    TButton* btnOk_ = nullptr;
    TButton* btnCancel_ = nullptr;
};

// The picked day as "YYYYMMDD"; empty when cancelled. An invalid start date starts today.
std::string RunDatePicker(std::string_view date8, bool rocYears, std::string_view language);
// The picked phrase; empty when cancelled or nothing was picked.
std::string RunPhrasePicker(std::vector<std::string> phrases, std::string_view language);
