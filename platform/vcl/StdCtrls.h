// Standard controls: label, edit, memo, button, check box, radio button, group box, combo
// box and list box.
#pragma once

#include "Controls.h"
#include "Forms.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QComboBox;
class QListWidget;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent =
    TEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

// A string list that lives in a widget (combo box items, list box items, memo lines).
class TWidgetStrings : public TStrings {
    STEWARD_CLASS(TWidgetStrings, TStrings)
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;

protected:
    // Adds a null object slot at index and shifts the later slots up by one: with slots {a,b,c},
    // ObjInsert(1) gives {a,null,b,c}. index must lie in 0..size, because std::vector::insert does
    // not check its position.
    void ObjInsert(int index) { objects_.insert(objects_.begin() + index, nullptr); }
    // Erases the slot at index and shifts the later slots down by one. index must be below the
    // current size; erasing does not delete the object that was in the slot.
    void ObjDelete(int index) { objects_.erase(objects_.begin() + index); }
    void ObjClear() { objects_.clear(); }

private:
    // One raw object pointer per slot. Clearing or erasing the vector drops the pointers without
    // deleting what they point to.
    std::vector<TObject*> objects_;
};

// ---------------------------------------------------------------------------------------

class TCustomLabel : public TGraphicControl {
    // A non-windowed label whose settings live in the fields below. The getters read those fields
    // directly, and every setter is declared out of line.
    STEWARD_CLASS(TCustomLabel, TGraphicControl)
    explicit TCustomLabel(TComponent* owner);
    ~TCustomLabel() override;

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TWinControl* FocusControl() const { return focusControl_; }
    // Virtual: labels with rules of their own keep them when set through a plain label.
    virtual void SetFocusControl(TWinControl* c);
    void AdjustSize();

    void Loaded() override;

protected:
    void TextChanged() override;
    void FontChanged() override;
    void ApplyColor() override;
    void Notification(TComponent* component, TOperation operation) override;
    QLabel* Label() const;

private:
    void UpdateLabel();
    // Defaults: auto size on, left-justified, top layout, no word wrap, accelerator character
    // shown, not transparent.
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    // Raw pointer to the linked control; it is null when no control is linked.
    TWinControl* focusControl_ = nullptr;
};

// Adds only a public constructor to TCustomLabel.
class TLabel : public TCustomLabel {
    STEWARD_CLASS(TLabel, TCustomLabel)
    explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// ---------------------------------------------------------------------------------------

class TCustomEdit : public TWinControl {
    // Single-line edit built on a QLineEdit. The public constructor and the protected one that
    // takes an existing QLineEdit both exist, so subclasses such as TEdit can supply their own
    // widget.
    STEWARD_CLASS(TCustomEdit, TWinControl)
    explicit TCustomEdit(TComponent* owner);

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase v);
    bool AutoSelect() const { return autoSelect_; }
    // Only stores the flag; no widget is touched when it changes.
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);
    // Selection in characters (not bytes).
    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    std::string SelText() const;
    void SetSelText(const std::string& s);
    void SelectAll();
    // Goes through the SetText override, so clearing takes the same path as any other text change.
    void Clear() { SetText(""); }
    bool Modified() const { return modified_; }
    // Sets only the flag. It starts false, and nothing in this header sets it on its own.
    void SetModified(bool v) { modified_ = v; }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    TNotifyEvent OnChange;

    QLineEdit* LineEdit() const;
    void DoEnter() override;

protected:
    // Lets a subclass hand in a QLineEdit it created; TEdit's protected constructor forwards
    // straight to this one.
    TCustomEdit(TComponent* owner, QLineEdit* edit);
    virtual void Change();
    int ColorRole() const override;

private:
    void Init();
    // A maximum length of 0 is the default; CharCase starts as ecNormal and AutoSelect as true.
    int maxLength_ = 0;
    char passwordChar_ = 0;
    TEditCharCase charCase_ = ecNormal;
    bool autoSelect_ = true;
    bool modified_ = false;
    bool applyingCase_ = false;
    TBorderStyle borderStyle_ = bsSingle;
};

// Exposes the public constructor and passes the protected widget-taking constructor through to its
// own subclasses.
class TEdit : public TCustomEdit {
    STEWARD_CLASS(TEdit, TCustomEdit)
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

protected:
    TEdit(TComponent* owner, QLineEdit* edit) : TCustomEdit(owner, edit) {}
};

// ---------------------------------------------------------------------------------------

class TMemo : public TWinControl {
    // Multi-line editor built on a QPlainTextEdit, with its lines exposed as a TStrings that the
    // memo owns.
    STEWARD_CLASS(TMemo, TWinControl)
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    // Returns the pointer held by lines_. The list stays owned by the memo and is destroyed with
    // it, so callers must not keep it past the memo's lifetime.
    TStrings* Lines() const { return lines_.get(); }
    // Hands s to Assign on the memo's own list. The lines_ object itself is never replaced, and s
    // remains the caller's.
    void SetLines(TStrings* s) { lines_->Assign(s); }
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool WantReturns() const { return wantReturns_; }
    // WantReturns and WantTabs only store flags; they are read through the memo's key handling
    // rather than pushed to the widget.
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    int MaxLength() const { return maxLength_; }
    // Unlike TCustomEdit::SetMaxLength, this setter only stores the value.
    void SetMaxLength(int v) { maxLength_ = v; }
    // Caret: X the column, Y the line (both from 0).
    TPoint CaretPos() const;
    void SetCaretPos(TPoint p);
    void Clear() { SetText(""); }
    bool WantsKey(WORD key, TShiftState shift) const override;

    TNotifyEvent OnChange;

    QPlainTextEdit* Editor() const;

protected:
    int ColorRole() const override;

private:
    // Owned line list returned by Lines(); callers receive the raw pointer.
    std::unique_ptr<TStrings> lines_;
    // Defaults: word wrap on, returns wanted, tabs not wanted, no scroll bars, max length 0.
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
    TScrollStyle scrollBars_ = ssNone;
    int maxLength_ = 0;
};

// ---------------------------------------------------------------------------------------

class TButtonControl : public TWinControl {
    // Common base of TButton, TCheckBox and TRadioButton. Its only constructor is protected and
    // takes the widget, so each subclass supplies its own Qt button.
    STEWARD_CLASS(TButtonControl, TWinControl)

protected:
    TButtonControl(TComponent* owner, QWidget* widget);
    // The reaction to a click delivered as mouse messages (ClickControl).
    virtual void MouseClick() { Click(); }
    // Message handler override for the button family; pressed_ is its private state.
    void WndProc(TMessage& message) override;

private:
    // Starts false.
    bool pressed_ = false;
};

// Push button on a QPushButton. It carries the Default/Cancel flags and a modal result that Click
// hands to the form.
class TButton : public TButtonControl {
    STEWARD_CLASS(TButton, TButtonControl)
    explicit TButton(TComponent* owner);

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    // Only stores the flag, while SetDefault is declared out of line.
    void SetCancel(bool v) { cancel_ = v; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }

    // Sets the form's modal result, then raises OnClick.
    void Click() override;
    // DialogKey, WantsKey and DoKeyDown are the three keyboard hooks this button overrides.
    bool DialogKey(WORD key, TShiftState shift) override;
    bool WantsKey(WORD key, TShiftState shift) const override;
    bool DoKeyDown(WORD& key, TShiftState shift) override;

    QPushButton* PushButton() const;

protected:
    // Protected constructor taking an existing QPushButton, for subclasses that create their own.
    TButton(TComponent* owner, QPushButton* button);

private:
    void Init();
    bool default_ = false;
    bool cancel_ = false;
    // mrNone by default.
    TModalResult modalResult_ = mrNone;
};

// Check box whose checked state is derived from its three-valued State.
class TCheckBox : public TButtonControl {
    STEWARD_CLASS(TCheckBox, TButtonControl)
    explicit TCheckBox(TComponent* owner);

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    // Only cbChecked reads as checked, so a grayed box reports false here.
    bool Checked() const { return State() == cbChecked; }
    // Maps true to cbChecked and false to cbUnchecked; this setter never produces cbGrayed.
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    // The next state (unchecked → checked → grayed when allowed → unchecked); raises OnClick.
    virtual void Toggle();

    QCheckBox* CheckBox() const;

protected:
    // A mouse click toggles the state instead of calling Click directly; OnClick is then raised by
    // Toggle.
    void MouseClick() override { Toggle(); }

private:
    bool allowGrayed_ = false;
    // Both check boxes and radio buttons default to taRightJustify.
    TAlignment alignment_ = taRightJustify;
    bool setting_ = false;
};

// Radio button whose checking is tied to its siblings under the same parent.
class TRadioButton : public TButtonControl {
    STEWARD_CLASS(TRadioButton, TButtonControl)
    explicit TRadioButton(TComponent* owner);

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    bool Checked() const;
    // Checking unchecks the other radio buttons of the same parent and raises OnClick.
    void SetChecked(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

    QRadioButton* RadioButton() const;

protected:
    // A mouse click only ever checks. Clicking a button that is already checked calls
    // SetChecked(true) again rather than unchecking it.
    void MouseClick() override { SetChecked(true); }

private:
    TAlignment alignment_ = taRightJustify;
    bool setting_ = false;
};

// ---------------------------------------------------------------------------------------

class TCustomGroupBox : public TWinControl {
    // Captioned frame for child controls. Its text is the group box title, and AdjustClientRect
    // narrows the area its children are laid out in.
    STEWARD_CLASS(TCustomGroupBox, TWinControl)
    explicit TCustomGroupBox(TComponent* owner);
    std::string GetText() const override;
    void SetText(const std::string& s) override;
    QGroupBox* GroupBox() const;

protected:
    void AdjustClientRect(TRect& rect) const override;
};

class TGroupBox : public TCustomGroupBox {
    STEWARD_CLASS(TGroupBox, TCustomGroupBox)
    explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// ---------------------------------------------------------------------------------------

class TCustomComboBox : public TWinControl {
    // Combo box on a QComboBox. Its items are an owned TStrings, and the style, sorting and sizes
    // are cached in the fields below.
    STEWARD_CLASS(TCustomComboBox, TWinControl)
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    std::string GetText() const override;
    void SetText(const std::string& s) override;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    TStrings* Items() const { return items_.get(); }
    // Assigns into the owned item list; items_ is never replaced, and s remains the caller's.
    void SetItems(TStrings* s) { items_->Assign(s); }
    int ItemIndex() const;
    void SetItemIndex(int i);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    int ItemHeight() const { return itemHeight_; }
    // Only stores the height, whereas SetDropDownCount and SetMaxLength are declared out of line.
    void SetItemHeight(int v) { itemHeight_ = v; }
    bool DroppedDown() const;
    void SetDroppedDown(bool v);
    void Clear();
    bool WantsKey(WORD key, TShiftState shift) const override;

    // OnChange, OnSelect and OnDropDown are plain notifications; OnDrawItem and OnMeasureItem
    // carry the item index, with a rectangle and state or a height to fill in.
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    QComboBox* ComboBox() const;

protected:
    // Virtual, so subclasses can hook text changes.
    virtual void Change();
    int ColorRole() const override;

private:
    void SortItems();
    std::unique_ptr<TStrings> items_;
    TComboBoxStyle style_ = csDropDown;
    // Defaults: eight rows in the drop-down, unsorted, no length limit, items 16 pixels high.
    int dropDownCount_ = 8;
    bool sorted_ = false;
    int maxLength_ = 0;
    int itemHeight_ = 16;
};

class TComboBox : public TCustomComboBox {
    STEWARD_CLASS(TComboBox, TCustomComboBox)
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

// List box on a QListWidget with an owned item list, optional multiple selection and optional
// sorting.
class TCustomListBox : public TWinControl {
    STEWARD_CLASS(TCustomListBox, TWinControl)
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* s) { items_->Assign(s); }
    int ItemIndex() const;
    void SetItemIndex(int i);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    // Selected and SetSelected work per item index; SelCount counts the selected items.
    bool Selected(int index) const;
    void SetSelected(int index, bool v);
    int SelCount() const;
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    TListBoxStyle Style() const { return style_; }
    // SetStyle and SetItemHeight only store their values.
    void SetStyle(TListBoxStyle s) { style_ = s; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v) { itemHeight_ = v; }
    int TopIndex() const;
    void Clear();

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    QListWidget* ListWidget() const;

protected:
    int ColorRole() const override;

private:
    // Owned list returned by Items(); it is replaced only through Assign, never reseated.
    std::unique_ptr<TStrings> items_;
    bool multiSelect_ = false;
    bool sorted_ = false;
    bool programmatic_ = false;
    TListBoxStyle style_ = lbStandard;
    // Items default to 16 pixels high, matching the combo box default.
    int itemHeight_ = 16;
};

// Adds only a public constructor to TCustomListBox.
class TListBox : public TCustomListBox {
    STEWARD_CLASS(TListBox, TCustomListBox)
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};
