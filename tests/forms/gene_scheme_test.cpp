// Condition schemes of a module form against the real report counter in local mode: the
// save dialog with its name check and date rules, and the scheme panel listing, saving,
// opening, renaming and deleting what another window of the same user stored.
#include "ClientDataSet.h"
#include "ComCtrls.h"
#include "GeneCondition.h"
#include "LibStrs.h"
#include "Spin.h"
#include "TextUtil.h"
#include "gene_test_support.h"

#include <QAbstractItemView>

namespace {

using genetest::AnswerWindow;
using genetest::DialogLog;
using genetest::GeneFormTest;
using genetest::TfrmQmeDemo;

// Each entry is a component, a dot and a property, ending in ';'; a saved scheme stores one value
// line per entry in the same order, as the stored text in the panel test shows.
constexpr const char* kProperties =
    "sp01.style;sp02.style;edDate.text;cboKind.itemindex;meNote.text;";
// Character 3 separates a range panel's stored value: sp_Range, the begin text, then the end text.
const std::string kRangeSep(1, '\3');

class SchemeTest : public GeneFormTest {
protected:
    // A second window of the same user: the first one is closed, the server keeps its data.
    TfrmQmeDemo* Restart() {
        // The old window is closed and its queued messages handled before form_ is cleared, so
        // nothing reads the freed form before Start sets a new one.
        controller_.reset();
        ProcessMessages();
        form_ = nullptr;
        return Start();
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        TListItems* items = form_->SchemeList()->Items();
        for (int i = 0; i < items->Count(); ++i)
            captions.push_back(items->Item(i)->Caption());
        return captions;
    }
    // The first item with that caption becomes the list's selection, which is what the open,
    // delete and rename handlers act on.
    TListItem* Select(const std::string& caption) {
        TListItems* items = form_->SchemeList()->Items();
        for (int i = 0; i < items->Count(); ++i) {
            if (items->Item(i)->Caption() == caption) {
                form_->SchemeList()->SetSelected(items->Item(i));
                return items->Item(i);
            }
        }
        ADD_FAILURE() << "no scheme " << caption;
        return nullptr;
    }
    // The user's in-place edit of the selected item's caption, as the list view delivers it.
    void EditCaption(TListItem* item, const std::string& text) {
        QAbstractItemView* view = form_->SchemeList()->ActiveView();
        ASSERT_NE(view, nullptr);
        // Column 0 of the item's row is its caption; setData with EditRole runs the form's rename
        // handling as a real in-place edit would.
        const QModelIndex index = view->model()->index(item->Index(), 0);
        view->model()->setData(index, QString::fromStdString(text), Qt::EditRole);
    }
    void FillConditions() {
        form_->sp01->edBegin->SetText("A01");
        form_->sp01->edFinal->SetText("B09");
        form_->sp02->ClearRows();
        // AddRow's result is asserted so a refused row fails here and not in a later comparison.
        ASSERT_TRUE(form_->sp02->AddRow({"X"}));
        ASSERT_TRUE(form_->sp02->AddRow({"Y", "y"}));
        form_->edDate->SetText("2004/03/17");
        form_->cboKind->SetItemIndex(2);
        form_->meNote->SetText("月底结算");
    }
    // The stored value text of a scheme, read as the form's data set reads it.
    std::string StoredValues(const std::string& name) {
        TClientDataSet* data = form_->SchemeData();
        form_->ServerObject().Call("LoadTable",
                                   {VarArrayOf({Variant::OleStr(form_->UserID()),
                                                Variant::OleStr(form_->ProgramCode())})});
        data->Close();
        data->Open();
        if (!data->FindKey({Variant::OleStr(name), Variant::OleStr(form_->UserID()),
                            Variant::OleStr(form_->ProgramCode())}))
            return "<none>";
        return data->FieldByName("VCONDITION").AsString();
    }
    static void Change(TComboBox* list, int index) {
        // Setting the index alone does not run the handler here, so OnChange is called directly,
        // as the dialog's controls react to it.
        list->SetItemIndex(index);
        list->OnChange(list);
    }
    static void Type(TSpinEdit* spin, const std::string& text) {
        // Enter, new text, then change: the order in which a user typing into the spin edit would
        // trigger them.
        spin->OnEnter(spin);
        spin->SetText(text);
        spin->OnChange(spin);
    }
};

// The texts of the dialogs shown, without the padding of the message window.
std::vector<std::string> Shown(const std::vector<std::string>& texts) {
    std::vector<std::string> trimmed;
    for (const std::string& text : texts)
        trimmed.emplace_back(TrimBlanks(text));
    return trimmed;
}

std::string Rule(std::initializer_list<const char*> fields) {
    std::vector<std::string> f(fields.begin(), fields.end());
    return daterule::Join(f);
}

// ---- The save dialog ------------------------------------------------------------------------

TEST_F(SchemeTest, DialogGivesEachModuleDateConditionARuleAndEditsIt) {
    // Two date conditions: the range panel and the date field; the print date is not one of them.
    TfrmQmeDemo::dateFields = "sp01,edDate";
    ASSERT_NE(Start(), nullptr);
    AnswerWindow<TfrmGeneCondition> answer([&](TfrmGeneCondition& w) {
        EXPECT_TRUE(w.gbDateFields->Enabled());
        EXPECT_EQ(w.cbodatecondition->Items()->Count(), 2); // not the print date
        EXPECT_EQ(w.cbodatecondition->Items()->Strings(0), "费用编号");
        EXPECT_EQ(w.cbodatecondition->Items()->Strings(1), "日期"); // from the descriptions
        // Before any edit each condition has a fresh rule: a range rule for sp01 and a single rule
        // for edDate.
        EXPECT_EQ(
            form_->SchemeDateRules(),
            (std::vector<std::string>{daterule::NewRange("sp01"), daterule::NewSingle("edDate")}));
        // The range condition: its start one month on, the last day.
        EXPECT_TRUE(w.pnSp->Visible());
        w.spDate_B->SetChecked(true);
        w.spDate_B->OnClick(w.spDate_B);
        // The range rule records these settings in fields 3 to 6: count 1, first list 1, second
        // list 2, and the disabled second count as 0.
        Type(w.seSetDay_B1, "1");
        Change(w.cboSetDay_B1, 1);
        Change(w.cboSetDay_B2, 2);
        EXPECT_FALSE(w.seSetDay_B2->Enabled());
        Change(w.cboSetDay_B2, 0);
        EXPECT_TRUE(w.seSetDay_B2->Enabled());
        Change(w.cboSetDay_B2, 2);
        // The single date: one week back, its Sunday; a count left blank becomes 0.
        Change(w.cbodatecondition, 1);
        EXPECT_TRUE(w.pnEdit->Visible());
        EXPECT_FALSE(w.seSetDay1->Enabled());
        w.edSetDate->SetChecked(true);
        w.edSetDate->OnClick(w.edSetDate);
        // The single rule records count -1, the first list left at 0, the second list 1, and the
        // blank count as 0.
        Type(w.seSetDay1, "-1");
        Change(w.cboSetDay2, 1);
        Type(w.seSetDay2, "");
        w.seSetDay2->OnExit(w.seSetDay2);
        EXPECT_EQ(w.seSetDay2->Text(), "0");
        w.edConName->SetText("月报");
        w.btnOk->Click();
        // btnOk's click decides the dialog's result itself, so the handler returns mrNone.
        return mrNone;
    });
    // The result holds the scheme name, the date fields and the replace flag, which is false for a
    // new name.
    const Variant result = TfrmGeneCondition::Execute(form_, form_->DateFields(), 1);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(VarToStr(result[0]), "月报");
    EXPECT_EQ(VarToStr(result[1]), form_->DateFields());
    EXPECT_FALSE(result[2].AsBoolean());
    const std::vector<std::string> expected = {
        Rule({"0", "sp01", "Y", "1", "1", "2", "0", "N", "0", "0", "0", "0", "D"}),
        Rule({"1", "edDate", "Y", "-1", "0", "1", "0", "D"})};
    EXPECT_EQ(form_->SchemeDateRules(), expected);

    // Stored with those rules, the dates move from the dates entered.
    form_->sp01->edBegin->SetText("2004/03/15");
    form_->sp01->edFinal->SetText("2004/03/20");
    form_->edDate->SetText("2004/03/17");
    // Only the range and the date are stored. The begin 2004/03/15 moves one month on and to its
    // last day, 20040430; the end has no rule and stays 20040320; 2004/03/17 moves back a week to
    // Wednesday 2004/03/10, whose Sunday is 20040307.
    ASSERT_TRUE(form_->SaveScheme("sp01.style;edDate.text;", "月报", false));
    EXPECT_EQ(StoredValues("月报"),
              "sp_Range" + kRangeSep + "20040430" + kRangeSep + "20040320\r\n20040307\r\n");
}

TEST_F(SchemeTest, DialogWithoutDateConditionsKeepsItsRuleGroupOff) {
    TfrmQmeDemo::dateFields = "";
    ASSERT_NE(Start(), nullptr);
    AnswerWindow<TfrmGeneCondition> answer([](TfrmGeneCondition& w) {
        // With no date fields the rule group is disabled and nothing can be picked.
        EXPECT_FALSE(w.gbDateFields->Enabled());
        EXPECT_EQ(w.cbodatecondition->Items()->Count(), 0);
        w.edConName->SetText("空");
        w.btnOk->Click();
        return mrNone;
    });
    const Variant result = TfrmGeneCondition::Execute(form_, form_->DateFields(), 1);
    EXPECT_EQ(VarToStr(result[0]), "空");
    EXPECT_TRUE(form_->SchemeDateRules().empty());
}

TEST_F(SchemeTest, DialogRefusesBlankNamesAndAsksBeforeReplacing) {
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(form_->SaveScheme(kProperties, "月报", false));
    struct Case {
        const char* name;
        TModalResult replyToQuestion; // mrNone: no question expected
        std::vector<std::string> dialogs;
        TModalResult result;
        bool replace;
    };
    // The question shown when the name entered is already a saved scheme.
    const std::string replace = "此方案名已存在！是否将原来的方案替换为此方案?";
    const Case cases[] = {
        {"   ", mrNone, {"方案名不可空白!"}, mrNone, false},
        {"季报", mrNone, {}, mrOk, false},
        {"月报", mrCancel, {replace}, mrNone, false},
        {"月报", mrOk, {replace}, mrOk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, prepared as Execute would, so no name or result carries
        // over.
        TfrmGeneCondition dialog(form_);
        dialog.Prepare(form_, form_->DateFields(), 1);
        dialog.edConName->SetText(c.name);
        std::vector<std::string> shown;
        {
            TModalHandlerScope scope([&](TCustomForm& f) {
                shown.emplace_back(TrimBlanks(formtest::ReadDialog(f).text));
                // Every dialog is answered; cases that expect no question answer mrOk to anything
                // that appears, which the empty list of shown texts then catches.
                return c.replyToQuestion == mrNone ? mrOk : c.replyToQuestion;
            });
            // Cleared before the click so the result read afterwards is the one the click set; a
            // blank name and a refused replacement leave it at mrNone.
            dialog.SetModalResult(mrNone);
            dialog.btnOk->Click();
        }
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_EQ(dialog.ModalResult(), c.result);
        EXPECT_EQ(dialog.ReplaceScheme(), c.replace);
    }
}

// ---- The scheme panel -----------------------------------------------------------------------

TEST_F(SchemeTest, SchemeSavedInOneWindowIsOpenedRenamedAndDeletedInAnother) {
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(Captions().empty());
    FillConditions();
    form_->SetSchemeProperties(kProperties);
    {
        AnswerWindow<TfrmGeneCondition> answer([](TfrmGeneCondition& w) {
            w.edConName->SetText("月报");
            w.btnOk->Click();
            return mrNone;
        });
        ASSERT_TRUE(form_->SaveSchemeAs());
    }
    EXPECT_EQ(Captions(), std::vector<std::string>{"月报"});
    // The first sub item is the day the scheme was saved, in yyyy/mm/dd.
    EXPECT_EQ(form_->SchemeList()->Items()->Item(0)->SubItems()->Strings(0),
              FormatDateTime("yyyy/mm/dd", Date()));
    // One line per property: the range, the list panel's own saved value, the date as eight
    // digits, item index 2, and the note, each followed by CR LF.
    EXPECT_EQ(StoredValues("月报"), "sp_Range" + kRangeSep + "A01" + kRangeSep + "B09\r\n" +
                                        form_->sp02->SaveValue() + "\r\n20040317\r\n2\r\n" +
                                        form_->meNote->Text() + "\r\n");

    ASSERT_NE(Restart(), nullptr);
    EXPECT_EQ(Captions(), std::vector<std::string>{"月报"});
    form_->btnOpenClick(nullptr); // nothing selected: nothing happens
    // Index 0 is what a fresh window shows, so an unchanged value proves the open did nothing.
    EXPECT_EQ(form_->cboKind->ItemIndex(), 0);
    Select("月报");
    form_->btnOpenClick(nullptr);
    EXPECT_EQ(form_->sp01->edBegin->Text(), "A01");
    EXPECT_EQ(form_->sp01->edFinal->Text(), "B09");
    ASSERT_EQ(form_->sp02->Items()->Count(), 2);
    EXPECT_EQ(form_->sp02->Items()->Item(0)->Caption(), "X");
    EXPECT_EQ(form_->sp02->Items()->Item(1)->Caption(), "Y");
    EXPECT_EQ(form_->sp02->Items()->Item(1)->SubItems()->Strings(0), "y");
    EXPECT_EQ(form_->edDate->Text(), "2004/03/17");
    EXPECT_EQ(form_->cboKind->ItemIndex(), 2);
    EXPECT_EQ(TrimBlanks(form_->meNote->Text()), "月底结算");

    // The rename is checked again after a restart, so it must have reached the server and not just
    // the list.
    EditCaption(Select("月报"), "季报");
    EXPECT_EQ(Captions(), std::vector<std::string>{"季报"});
    ASSERT_NE(Restart(), nullptr);
    EXPECT_EQ(Captions(), std::vector<std::string>{"季报"});
    {
        DialogLog no(mrNo);
        Select("季报");
        form_->btnDeleteClick(nullptr);
        // The confirmation names the scheme after the question; answered No, the scheme stays.
        EXPECT_EQ(Shown(no.texts), std::vector<std::string>{"确实要删除此方案吗？季报"});
    }
    EXPECT_EQ(Captions(), std::vector<std::string>{"季报"});
    {
        DialogLog yes(mrYes);
        // 季报 is still selected from before, so Yes deletes it from both the list and the server.
        form_->btnDeleteClick(nullptr);
    }
    EXPECT_TRUE(Captions().empty());
    EXPECT_EQ(StoredValues("季报"), "<none>");
}

TEST_F(SchemeTest, YearMonthConditionIsStoredAsSixDigitsAndShownAgain) {
    TMaskEdit* month = nullptr;
    // The extra mask edit is created during Start, on the first option page, so the form knows it
    // before it reads its properties.
    ASSERT_NE(Start(Variant(),
                    [&month](TfrmQmeDemo* f) {
                        month = new TMaskEdit(f);
                        month->SetName("meMonth");
                        month->SetParent(dyn<TWinControl>(f->FindComponent("tsOption1")));
                    }),
              nullptr);
    form_->SetYearMonthFields("meMonth");
    month->SetText("2004/03");
    ASSERT_TRUE(form_->SaveScheme("meMonth.text;", "月份", false));
    // The year-month text 2004/03 is stored as six digits without the separator and shown again as
    // 2004/03 when opened.
    EXPECT_EQ(StoredValues("月份"), "200403\r\n");
    month->SetText("");
    ASSERT_TRUE(form_->LoadSchemeList());
    Select("月份");
    form_->btnOpenClick(nullptr);
    EXPECT_EQ(month->Text(), "2004/03");
}

TEST_F(SchemeTest, SaveStopsWhileTheFieldBeingLeftHoldsABadDate) {
    ASSERT_NE(Start(), nullptr);
    form_->SetSchemeProperties(kProperties);
    form_->SetActiveControl(form_->edDate);
    form_->edDate->SetText("2002/13/40");
    int dialogsOpened = 0;
    std::vector<std::string> messages;
    // Condition dialogs get a name and OK; any other dialog is logged as a message and answered
    // OK.
    TModalHandlerScope scope([&](TCustomForm& f) -> TModalResult {
        auto* dialog = dynamic_cast<TfrmGeneCondition*>(&f);
        if (!dialog) {
            messages.push_back(formtest::ReadDialog(f).text);
            return mrOk;
        }
        ++dialogsOpened;
        dialog->edConName->SetText("月报");
        dialog->btnOk->Click();
        return mrNone;
    });
    // The bad date in the field being left stops the save before the condition dialog opens, with
    // one message and the focus kept in the field.
    EXPECT_FALSE(form_->SaveSchemeAs());
    EXPECT_EQ(dialogsOpened, 0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form_->ActiveControl(), form_->edDate);
    EXPECT_TRUE(Captions().empty());

    form_->edDate->SetText("2002/12/31");
    EXPECT_TRUE(form_->SaveSchemeAs());
    EXPECT_EQ(dialogsOpened, 1);
    EXPECT_EQ(Captions(), std::vector<std::string>{"月报"});
}

TEST_F(SchemeTest, RenameChecksTheNameAndKeepsTheOldOneWhenRefused) {
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(form_->SaveScheme(kProperties, "月报", false));
    ASSERT_TRUE(form_->SaveScheme(kProperties, "年报", false));
    ASSERT_TRUE(form_->LoadSchemeList());
    struct Case {
        std::string text;
        std::string box; // "" when accepted
    };
    const Case cases[] = {
        {"   ", "方案名不可空白!"},
        {"一二三四五六七八九十A", "方案名长度不可大于20!"}, // 21 bytes in code page 936
        {"年报", "此方案名称已经存在！"},
        {"一二三四五六七八九十", ""}, // exactly 20 bytes
    };
    std::string current = "月报";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogLog log;
        // Each case renames whatever name was last accepted, so refused cases always start from
        // the old caption.
        EditCaption(Select(current), c.text);
        EXPECT_EQ(Shown(log.texts),
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        if (c.box.empty())
            current = c.text;
        // A refused rename keeps the old caption; an accepted one shows the new caption.
        EXPECT_NE(std::find(Captions().begin(), Captions().end(), current), Captions().end());
    }
    ASSERT_TRUE(form_->LoadSchemeList());
    std::vector<std::string> captions = Captions();
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<std::string>{"一二三四五六七八九十", "年报"}));
}

TEST_F(SchemeTest, ServerRefusalsFailTheSaveAndKeepTheOldName) {
    ASSERT_NE(Start(), nullptr);
    FillConditions();
    ASSERT_TRUE(form_->SaveScheme(kProperties, "月报", false));
    form_->cboKind->SetItemIndex(1);
    // The same name again without replacing is refused; with replacing it takes the values.
    EXPECT_FALSE(form_->SaveScheme(kProperties, "月报", false));
    EXPECT_NE(StoredValues("月报").find("\r\n2\r\n"), std::string::npos);
    EXPECT_TRUE(form_->SaveScheme(kProperties, "月报", true));
    EXPECT_NE(StoredValues("月报").find("\r\n1\r\n"), std::string::npos);
    // Saved without the dialog there are no date rules: the date is kept as entered.
    EXPECT_NE(StoredValues("月报").find("\r\n20040317\r\n"), std::string::npos);

    // Another window deleted the scheme behind this list: the rename is refused by the server.
    ASSERT_TRUE(form_->LoadSchemeList());
    const Variant key = VarArrayOf({Variant::OleStr("月报"), Variant::OleStr(form_->UserID()),
                                    Variant::OleStr(form_->ProgramCode())});
    // The scheme is deleted on the server directly, leaving this window's list stale.
    ASSERT_EQ(VarToStr(form_->ServerObject().Call("DeleteConTable", {key})), "");
    DialogLog log;
    EditCaption(Select("月报"), "季报");
    ASSERT_GE(log.texts.size(), 1u);
    EXPECT_EQ(Shown(log.texts)[0], "更改方案名失败!");
    EXPECT_EQ(Captions(), std::vector<std::string>{"月报"});
}

TEST_F(SchemeTest, StaleOrMalformedSchemeOpensAsFarAsItCan) {
    ASSERT_NE(Start(), nullptr);
    const std::string properties =
        "sp01.style;gone.text;edDate;sp02.style;sp01.Font;meNote.text;cboKind.itemindex;"
        "edDate.text;";
    // Values pair with properties by position: gone has no component, edDate names no property and
    // sp02 gets a value with no style, so the range is the only value they let through; the font
    // is skipped, the note restored, and abc for the item index stops the rest, so the date keeps
    // 2004/02/02.
    const std::string values = "sp_Range" + kRangeSep + "Q1" + kRangeSep + "Q2\r\n" +
                               "lost\r\n20991231\r\n" + "no style at all\r\n" + "宋体\r\n" +
                               "备注\r\n" + "abc\r\n20040101\r\n";
    const Variant record =
        VarArrayOf({Variant::OleStr("旧方案"), Variant::OleStr(form_->UserID()), "20040305",
                    Variant::OleStr(form_->ProgramCode()), Variant::OleStr(properties),
                    Variant::OleStr(values), false});
    ASSERT_EQ(VarToStr(form_->ServerObject().Call("InsertConTable", {record})), "");
    ASSERT_TRUE(form_->LoadSchemeList());
    // The stored day 20040305 is shown as 2004/03/05.
    EXPECT_EQ(form_->SchemeList()->Items()->Item(0)->SubItems()->Strings(0), "2004/03/05");
    form_->edDate->SetText("2004/02/02");
    DialogLog log;
    Select("旧方案");
    form_->btnOpenClick(nullptr);
    // Restored up to the item index that is no number, which is reported once; the font, a
    // property that holds no value, is passed over.
    EXPECT_EQ(form_->sp01->edBegin->Text(), "Q1");
    EXPECT_EQ(form_->sp01->edFinal->Text(), "Q2");
    EXPECT_EQ(form_->sp02->Items()->Count(), 0);
    EXPECT_EQ(TrimBlanks(form_->meNote->Text()), "备注");
    EXPECT_EQ(form_->edDate->Text(), "2004/02/02");
    EXPECT_EQ(form_->cboKind->ItemIndex(), 0);
    EXPECT_EQ(log.texts.size(), 1u);
}

TEST_F(SchemeTest, ViewButtonCyclesThroughTheFourViews) {
    ASSERT_NE(Start(), nullptr);
    auto* button = dyn<TControl>(form_->FindComponent("ToolButton1"));
    ASSERT_NE(button, nullptr);
    // Each click moves to the next style in this order.
    const TViewStyle expected[] = {vsSmallIcon, vsList, vsReport, vsIcon};
    for (TViewStyle style : expected) {
        button->Click();
        EXPECT_EQ(form_->SchemeList()->ViewStyle(), style);
    }
}

} // namespace
