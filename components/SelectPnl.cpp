/*
 * A group box that offers a value range (two masked edits with lookup buttons), a multi-select
 * list view, or a check box that switches between the two, and saves and restores its value as
 * text. The constructor creates named parts and routes their events to the panel's own events.
 * LayoutPanel recomputes the part bounds after style, size, font or word changes. Added list rows
 * go first into a row store (rows_), which hands them to the list view in batches. A recorded list
 * revision (rowsRevision_) tells whether the store still matches the list. Leaving the panel puts
 * the range ends in order.
 */
#include "SelectPnl.h"

#include "ExtCtrls.h"
#include "TypInfo.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {
// Default size, applied in the constructor before the parts are created.
constexpr int kDefaultWidth = 353;
constexpr int kDefaultHeight = 45;
constexpr int kChoiceLeft = 16;
constexpr int kChoiceTop = 17;
constexpr int kChoiceExtraWidth = 24;
constexpr int kEditHeight = 24;
constexpr int kButtonSide = 23;
constexpr int kBevelWidth = 1;
constexpr int kDeleteOneGlyph = 47;
constexpr int kDeleteAllGlyph = 4;
// Nine default hints, in the same order as the parts array in HintsChanged.
const char* const kDefaultHints[TSelectPanel::kHintCount] = {
    "用户自定输入方式",  "区间选择-起始信息",     "区间选择-起始信息开窗",
    "区间选择-截止信息", "区间选择-截止信息开窗", "多选-己选择的信息",
    "多选-信息开窗",     "多选-删除一笔信息",     "多选-删除己选信息"};

// x coordinate just past the control's right edge.
int Right(const TControl* c) {
    return c->Left() + c->Width();
}
} // namespace

// ---- Parts --------------------------------------------------------------------------------

STEWARD_REGISTER_CLASS(TOrlCheckBox, [](auto&) {});
STEWARD_REGISTER_CLASS(TOrlMaskEdit, [](auto&) {});
// Publishes ColumnsAutoSize for the list part.
STEWARD_REGISTER_CLASS(TOrlListView, [](TPropertyBuilder<TOrlListView>& b) {
    b.Bool("ColumnsAutoSize", &TOrlListView::ColumnsAutoSize, &TOrlListView::SetColumnsAutoSize);
});

// While SuppressChange is set, text changes raise no change event. SetEditMask relies on this for
// its temporary edits.
void TOrlMaskEdit::Change() {
    if (!SuppressChange)
        TMaskEdit::Change();
}

// A left click first tries to take focus. If the list still has no focus, the click is swallowed,
// so no selection starts in an unfocused list.
void TOrlListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        if (!Focused())
            return;
    }
    TListView::MouseDown(button, shift, x, y);
}

// HeaderClicked gets the column index after the base handling. The panel uses it to sort by that
// column.
void TOrlListView::ColClick(TListColumn* column) {
    TListView::ColClick(column);
    if (HeaderClicked && column)
        HeaderClicked(column->Index());
}

// ---- Registration -------------------------------------------------------------------------

STEWARD_REGISTER_CLASS(TSelectPanel, [](TPropertyBuilder<TSelectPanel>& b) {
    // The enum types are static, so they are built and handed to the builder only on the first run
    // of this registration.
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TSelectStyle", {"sp_Range", "sp_Discrete", "sp_UserChoice"}));
    static const TTypeInfo& valueType =
        b.Own(MakeEnumType("TValueType", {"vt_String", "vt_Number", "vt_Date", "vt_Time",
                                          "vt_Float", "vt_OtherMask"}));
    static const TTypeInfo& dateType =
        b.Own(MakeEnumType("TDateType", {"dt_NoneCare", "dt_YYYYMMDD", "dt_MMDDYYYY", "dt_DDMMYYYY",
                                         "dt_YYMMDD", "dt_YYYMMDD"}));
    static const TTypeInfo& duplicate =
        b.Own(MakeEnumType("TCheckDuplicate", {"cd_None", "cd_CheckCase", "cd_CaseInsensitive"}));
    using C = TSelectPanel;
    b.Ord("Style", style, &C::Style, &C::SetStyle);
    b.Ord("ValueType", valueType, &C::ValueType, &C::SetValueType);
    b.Bool("UserChoice", &C::UserChoice, &C::SetUserChoice);
    b.Str("HintWord", &C::HintWord, &C::SetHintWord);
    b.Object("BeginWords", &C::BeginWords, &C::SetBeginWords);
    b.Object("FinalWords", &C::FinalWords, &C::SetFinalWords);
    b.Object("ChildHints", &C::ChildHints, &C::SetChildHints);
    b.Bool("CanOpenWin", &C::CanOpenWin, &C::SetCanOpenWin);
    b.Int("GlyphIndex", &C::GlyphIndex, &C::SetGlyphIndex);
    b.Bool("UseVertical", &C::UseVertical, &C::SetUseVertical);
    b.Int("OtherWidth", &C::OtherWidth, &C::SetOtherWidth);
    b.Int("OtherHeight", &C::OtherHeight, &C::SetOtherHeight);
    b.Str("EditMask", &C::EditMask, &C::SetEditMask);
    b.Ord("DateType", dateType, &C::DateType, &C::SetDateType);
    b.Str("DateSign", &C::DateSign, &C::SetDateSign);
    b.Bool("AutoChangeDateSite", &C::AutoChangeDateSite, &C::SetAutoChangeDateSite);
    b.Bool("UseDiscard", &C::UseDiscard, &C::SetUseDiscard);
    b.Str("Discard", &C::Discard, &C::SetDiscard);
    b.Ord("CheckDuplicate", duplicate, &C::CheckDuplicate, &C::SetCheckDuplicate);
    b.Bool("SortListBox", &C::SortListBox, &C::SetSortListBox);
    b.Object("Columns", &C::Columns, &C::SetColumns);
    b.Object("ColumnCaptions", &C::ColumnCaptions, &C::SetColumnCaptions);
    b.Bool("ShowColumnHeader", &C::ShowColumnHeader, &C::SetShowColumnHeader);
    b.Bool("HideSelection", &C::HideSelection, &C::SetHideSelection);
    b.Bool("ColumnsAutoSize", &C::ColumnsAutoSize, &C::SetColumnsAutoSize);
    b.Object("Items", &C::Items, &C::SetItems);
    // Caption, TabOrder and TabStop are published through the base classes' accessors.
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Int("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    b.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    b.Event("OnStyleChanging", "TStyleChangingEvent", &C::OnStyleChanging);
    b.Event("OnStyleChange", "TStyleChangeEvent", &C::OnStyleChange);
    b.Event("OnTypeClick", "TNotifyEvent", &C::OnTypeClick);
    b.Event("OnOpenWinClick", "TOpenWinClickEvent", &C::OnOpenWinClick);
    b.Event("OnDeleteClick", "TDeleteClickEvent", &C::OnDeleteClick);
    b.Event("OnClearClick", "TNotifyEvent", &C::OnClearClick);
    b.Event("OnItemSelect", "TListViewSelectItemEvent", &C::OnItemSelect);
    b.Event("OnItemChange", "TListViewDataChangeEvent", &C::OnItemChange);
    b.Event("OnItemChanging", "TListViewDataChangingEvent", &C::OnItemChanging);
});

// ---- Construction -------------------------------------------------------------------------

TSelectPanel::TSelectPanel(TComponent* owner)
    : TCustomGroupBox(owner), beginWords_(std::make_unique<TStringList>()),
      finalWords_(std::make_unique<TStringList>()), childHints_(std::make_unique<TStringList>()),
      columnCaptions_(std::make_unique<TStringList>()) {
    SetBounds(Left(), Top(), kDefaultWidth, kDefaultHeight);
    CreateParts();
    // The list view calls this when it gives up held rows, so pending store rows get flushed into
    // it.
    ListBox->ReleaseRows = [this] { FlushRows(); };
    // Two entries each: entry 0 is shown in the horizontal range layout, entry 1 in the vertical
    // and user-choice layouts (see WordFor).
    beginWords_->SetText("起\n起");
    finalWords_->SetText("止\n止");
    for (const char* hint : kDefaultHints)
        childHints_->Add(hint);
    // Called directly because OnChange is not wired yet, so the Adds above raised nothing.
    HintsChanged(nullptr);
    // Handlers are attached only after the defaults are in, so filling the defaults triggers no
    // relayout or hint update.
    beginWords_->OnChange = TNotifyEvent(this, &TSelectPanel::WordsChanged);
    finalWords_->OnChange = TNotifyEvent(this, &TSelectPanel::WordsChanged);
    childHints_->OnChange = TNotifyEvent(this, &TSelectPanel::HintsChanged);
    WireEvents();
}

TSelectPanel::~TSelectPanel() {
    // Rows still pending die with the panel; the list view outlives the store.
    ListBox->ReleaseRows = nullptr;
    // Clearing OnChange keeps any later change to these lists from calling back into the panel
    // being destroyed.
    beginWords_->OnChange = nullptr;
    finalWords_->OnChange = nullptr;
    childHints_->OnChange = nullptr;
}

void TSelectPanel::CreateParts() {
    // Names a part, parents it, and returns it typed as created. Every part is owned by the panel
    // whatever its parent is.
    auto named = [this](auto* part, const char* name, TWinControl* parent) {
        part->SetName(name);
        part->SetParent(parent);
        return part;
    };
    // Hidden unless the style is sp_UserChoice (see ApplyVisibility and LayoutPanel). Checked
    // means range mode.
    chkChoice = named(new TOrlCheckBox(this), "chkChoice", this);
    chkChoice->SetBounds(kChoiceLeft, kChoiceTop, chkChoice->Width(), chkChoice->Height());
    chkChoice->SetCaption("区间选择");
    chkChoice->SetChecked(true);
    chkChoice->SetVisible(false);
    // Both inner panels get the same borderless setup. The name is chosen by which pointer is
    // being filled.
    for (TPanel** p : {&pnlRange, &pnlList}) {
        *p = named(new TPanel(this), p == &pnlRange ? "pnlRange" : "pnlList", this);
        (*p)->SetBevelOuter(bvNone);
        (*p)->SetBevelInner(bvNone);
        (*p)->SetCaption(" ");
    }
    // The range parts live on pnlRange and the list parts on pnlList, so showing one panel shows a
    // whole mode.
    lblBegin = named(new TLabel(this), "lblBegin", pnlRange);
    edBegin = named(new TOrlMaskEdit(this), "edBegin", pnlRange);
    btnBegin = named(new TF2Button(this), "btnBegin", pnlRange);
    lblFinal = named(new TLabel(this), "lblFinal", pnlRange);
    edFinal = named(new TOrlMaskEdit(this), "edFinal", pnlRange);
    btnFinal = named(new TF2Button(this), "btnFinal", pnlRange);
    ListBox = named(new TOrlListView(this), "ListBox", pnlList);
    btnOpenWin = named(new TF2Button(this), "btnOpenWin", pnlList);
    btnDeleteOne = named(new TGSpeedButton(this), "btnDeleteOne", pnlList);
    btnDeleteAll = named(new TGSpeedButton(this), "btnDeleteAll", pnlList);

    for (TOrlMaskEdit* e : {edBegin, edFinal})
        e->SetHeight(kEditHeight);
    for (TF2Button* b : {btnBegin, btnFinal, btnOpenWin})
        b->SetBounds(0, 0, kButtonSide, kButtonSide);
    btnOpenWin->SetAutoAlign(false);
    btnDeleteOne->SetFlat(true);
    btnDeleteOne->SetBounds(0, 0, kButtonSide, kButtonSide);
    btnDeleteOne->SetGlyphIndex(kDeleteOneGlyph);
    btnDeleteOne->SetNumGlyphs(1);
    btnDeleteAll->SetFlat(true);
    btnDeleteAll->SetBounds(0, 0, kButtonSide, kButtonSide);
    btnDeleteAll->SetGlyphIndex(kDeleteAllGlyph);
    btnDeleteAll->SetNumGlyphs(2);

    ListBox->SetViewStyle(vsReport);
    ListBox->SetMultiSelect(true);
    ListBox->SetRowSelect(true);
    ListBox->SetReadOnly(true);
    ListBox->SetShowColumnHeaders(false);
    ListBox->SetHideSelection(false);
    ListBox->SetSortType(stNone);
    ListBox->SetCursor(crHandPoint);
    // A header click re-sorts the rows by that column through the row store.
    ListBox->HeaderClicked = [this](int column) { ClickColumnHeader(column); };
}

namespace {
// What a part's event does while the panel has no handler for it: nothing, except that a
// part refuses a drop the panel does not listen for.
template <class... A> void Unheard(A&&...) {}
// Exact non-template match for the drag-over signature, preferred over the template, so an
// unhandled drag-over sets accept to false.
void Unheard(TObject*, int, int, TDragState, bool& accept) {
    accept = false;
}
} // namespace

// The part's event raises the same event of the panel. Speaking as the panel, the sender is
// the panel and a position (the first two int arguments) is moved into the panel's
// coordinates; speaking as the part, everything passes unchanged.
template <class C, class... A>
void TSelectPanel::Forward(std::type_identity_t<C>* part, TEvent<void(TObject*, A...)> C::*event,
                           TSpeaker speaker) {
    // The event and speaker are captured by value. The panel's handler is looked up on each call,
    // so a handler set after wiring is still used.
    part->*event = [this, part, event, speaker](TObject* sender, A... args) {
        const auto& own = this->*event;
        if (!own) {
            Unheard(args...);
            return;
        }
        if (speaker == TSpeaker::Part) {
            own(sender, std::forward<A>(args)...);
            return;
        }
        // The position is the first pair of int arguments (X, Y).
        constexpr std::size_t x = [] {
            constexpr bool isInt[] = {std::is_same_v<A, int>..., false};
            std::size_t i = 0;
            while (i < sizeof...(A) && !isInt[i])
                ++i;
            return i;
        }();
        auto moved = std::forward_as_tuple(std::forward<A>(args)...);
        // The position is moved only when an int and one more argument follow it. The argument
        // after X is taken as Y.
        if constexpr (x + 1 < sizeof...(A)) {
            TPoint p = ToPanel(part, std::get<x>(moved), std::get<x + 1>(moved));
            std::get<x>(moved) = p.X;
            std::get<x + 1>(moved) = p.Y;
        }
        // Speaking as the panel, the sender becomes the panel itself.
        std::apply([&](auto&&... a) { own(this, std::forward<decltype(a)>(a)...); }, moved);
    };
}

// Must run after CreateParts, since it assigns handlers on every part.
void TSelectPanel::WireEvents() {
    chkChoice->OnClick = TNotifyEvent(this, &TSelectPanel::ChoiceClicked);
    for (TF2Button* b : {btnBegin, btnFinal, btnOpenWin})
        b->OnClick = TNotifyEvent(this, &TSelectPanel::LookupClicked);
    btnDeleteOne->OnClick = TNotifyEvent(this, &TSelectPanel::DeleteOneClicked);
    btnDeleteAll->OnClick = TNotifyEvent(this, &TSelectPanel::DeleteAllClicked);

    // Frame parts and the choice box speak as the panel; the value parts as themselves,
    // except for drag and dock, where every part speaks as the panel.
    constexpr auto asPanel = TSpeaker::Panel, asPart = TSpeaker::Part;
    // A click on a frame part counts as a click on the panel itself.
    for (TControl* part : std::initializer_list<TControl*>{pnlRange, pnlList, lblBegin, lblFinal})
        part->OnClick = [this](TObject*) { TControl::Click(); };
    for (TControl* part :
         std::initializer_list<TControl*>{pnlRange, pnlList, lblBegin, lblFinal, chkChoice}) {
        Forward(part, &TControl::OnDblClick, asPanel);
        Forward(part, &TControl::OnMouseDown, asPanel);
        Forward(part, &TControl::OnMouseMove, asPanel);
        Forward(part, &TControl::OnMouseUp, asPanel);
    }
    for (TWinControl* part : std::initializer_list<TWinControl*>{edBegin, edFinal, ListBox}) {
        Forward(part, &TControl::OnClick, asPart);
        Forward(part, &TControl::OnDblClick, asPart);
        Forward(part, &TControl::OnMouseDown, asPart);
        Forward(part, &TControl::OnMouseMove, asPart);
        Forward(part, &TControl::OnMouseUp, asPart);
        Forward(part, &TWinControl::OnKeyDown, asPart);
        Forward(part, &TWinControl::OnKeyUp, asPart);
        Forward(part, &TWinControl::OnKeyPress, asPart);
    }
    for (TControl* b : std::initializer_list<TControl*>{btnBegin, btnFinal, btnOpenWin,
                                                        btnDeleteOne, btnDeleteAll}) {
        Forward(b, &TControl::OnMouseDown, asPanel);
        Forward(b, &TControl::OnMouseMove, asPanel);
        Forward(b, &TControl::OnMouseUp, asPanel);
    }
    for (TControl* part : std::initializer_list<TControl*>{pnlRange, pnlList, lblBegin, lblFinal,
                                                           chkChoice, edBegin, edFinal, ListBox}) {
        Forward(part, &TControl::OnDragOver, asPanel);
        Forward(part, &TControl::OnDragDrop, asPanel);
        Forward(part, &TControl::OnStartDrag, asPanel);
        Forward(part, &TControl::OnEndDrag, asPanel);
        Forward(part, &TControl::OnStartDock, asPanel);
        Forward(part, &TControl::OnEndDock, asPanel);
    }

    // The panel's event adds the item's index, or -1 when no item is given.
    ListBox->OnSelectItem = [this](TObject* sender, TListItem* item, bool selected) {
        if (OnItemSelect)
            OnItemSelect(sender, item, item ? item->Index() : -1, selected);
    };
    ListBox->OnChange = [this](TObject* sender, TListItem* item, TItemChange change) {
        if (OnItemChange)
            OnItemChange(sender, item, change);
    };
    ListBox->OnChanging = [this](TObject* sender, TListItem* item, TItemChange change,
                                 bool& allow) {
        if (OnItemChanging)
            OnItemChanging(sender, item, change, allow);
    };
}

// Adds the Left/Top of each control from part up to, but not including, the panel. A click at x=5
// in edBegin at Left 40 inside pnlRange at Left 2 becomes x=47.
TPoint TSelectPanel::ToPanel(const TControl* part, int x, int y) const {
    for (const TControl* c = part; c && c != this; c = c->Parent()) {
        x += c->Left();
        y += c->Top();
    }
    return {x, y};
}

// ---- Style, visibility, size --------------------------------------------------------------

bool TSelectPanel::IsRangeMode() const {
    // User-choice style is in range mode only while the check box is checked.
    return style_ == sp_Range || (style_ == sp_UserChoice && chkChoice->Checked());
}

void TSelectPanel::ApplyVisibility() {
    chkChoice->SetVisible(style_ == sp_UserChoice);
    bool range = IsRangeMode();
    pnlRange->SetVisible(range);
    pnlList->SetVisible(!range);
}

// Exchanges the current size with the stored other size, so OtherWidth/OtherHeight always hold the
// shape not shown.
void TSelectPanel::SwapSize() {
    int w = Width(), h = Height();
    SetBounds(Left(), Top(), otherWidth_, otherHeight_);
    otherWidth_ = w;
    otherHeight_ = h;
}

// OnStyleChanging can refuse the change by clearing accept. Quiet() silences both style events.
void TSelectPanel::SetStyle(TSelectStyle s) {
    TSelectStyle newStyle = s;
    bool accept = true;
    if (OnStyleChanging && !Quiet())
        OnStyleChanging(this, style_, newStyle, accept);
    if (!accept)
        return;
    TSelectStyle old = style_;
    style_ = newStyle;
    ApplyVisibility();
    // The size swaps only when sp_Range is entered or left, after a first style has been applied,
    // outside vertical layout and not while loading. Range to Discrete swaps; Discrete to
    // UserChoice does not.
    bool rangeChange = (old == sp_Range) != (newStyle == sp_Range);
    if (styleApplied_ && rangeChange && !useVertical_ && !IsLoading())
        SwapSize();
    // From here on LayoutPanel does its work.
    styleApplied_ = true;
    LayoutPanel();
    if (OnStyleChange && !Quiet())
        OnStyleChange(this, old, newStyle);
}

// Only range style accepts the change. Switching orientation swaps to the stored other size unless
// loading.
void TSelectPanel::SetUseVertical(bool v) {
    if (style_ != sp_Range || v == useVertical_)
        return;
    useVertical_ = v;
    if (!IsLoading())
        SwapSize();
    LayoutPanel();
}

void TSelectPanel::SetUserChoice(bool v) {
    if (style_ != sp_UserChoice)
        return;
    chkChoice->SetChecked(v);
    ApplyUserChoice();
}

void TSelectPanel::ChoiceClicked(TObject*) {
    if (style_ != sp_UserChoice)
        return;
    ApplyUserChoice();
    if (OnTypeClick && !Quiet())
        OnTypeClick(this);
}

void TSelectPanel::ApplyUserChoice() {
    userChoice_ = chkChoice->Checked();
    PlaceForUserChoice();
    ApplyVisibility();
}

void TSelectPanel::SetHintWord(const std::string& s) {
    chkChoice->SetCaption(s);
    SizeChoiceBox();
}

void TSelectPanel::SetCanOpenWin(bool v) {
    canOpenWin_ = v;
    for (TF2Button* b : {btnBegin, btnFinal, btnOpenWin})
        b->SetVisible(v);
    LayoutPanel();
}

// The other two buttons copy the index btnBegin actually kept, so all three always show the same
// glyph.
void TSelectPanel::SetGlyphIndex(int n) {
    if (n == glyphIndex_)
        return;
    btnBegin->SetGlyphIndex(n);
    btnFinal->SetGlyphIndex(btnBegin->GlyphIndex());
    btnOpenWin->SetGlyphIndex(btnBegin->GlyphIndex());
    glyphIndex_ = n;
}

// The begin text is emptied so that the mask's own empty display can be captured in
// emptyMaskText_, which RangeLeft's rule compares against. SuppressChange keeps the temporary
// edits from raising change events, and the old text is then put back.
void TSelectPanel::SetEditMask(const std::string& mask) {
    std::string kept = edBegin->Text();
    edBegin->SuppressChange = true;
    edBegin->SetText("");
    edBegin->SetEditMask(mask);
    edFinal->SetEditMask(mask);
    emptyMaskText_ = edBegin->Text();
    edBegin->SetText(kept);
    edBegin->SuppressChange = false;
    editMask_ = mask;
}

// Both word lists are cut to two entries. wordsUpdating_ stops the OnChange raised by each Delete
// from re-entering this method.
void TSelectPanel::WordsChanged(TObject*) {
    if (wordsUpdating_)
        return;
    wordsUpdating_ = true;
    for (TStringList* words : {beginWords_.get(), finalWords_.get()})
        while (words->Count() > 2)
            words->Delete(words->Count() - 1);
    wordsUpdating_ = false;
    // In user-choice style the labels take entry 1, the vertical wording; otherwise entry 0.
    int entry = style_ == sp_UserChoice ? 1 : 0;
    lblBegin->SetCaption(WordFor(beginWords_.get(), entry));
    lblFinal->SetCaption(WordFor(finalWords_.get(), entry));
    LayoutPanel();
}

std::string TSelectPanel::WordFor(const TStrings* words, int entry) const {
    // With one entry, both layouts show it.
    if (words->Count() == 0)
        return "";
    return words->Get(std::min(entry, words->Count() - 1));
}

// Extra hints are ignored. With fewer hints than parts, the remaining parts keep their hints.
void TSelectPanel::HintsChanged(TObject*) {
    TControl* parts[kHintCount] = {chkChoice, edBegin,    btnBegin,     edFinal,     btnFinal,
                                   ListBox,   btnOpenWin, btnDeleteOne, btnDeleteAll};
    for (int i = 0; i < kHintCount && i < childHints_->Count(); ++i)
        parts[i]->SetHint(childHints_->Get(i));
}

// Walks every descendant with an explicit stack, so nested parts at any depth get the same state.
// The panel itself was set through the base call.
void TSelectPanel::SetEnabled(bool v) {
    lastEnabled_ = v;
    TCustomGroupBox::SetEnabled(v);
    std::vector<TControl*> stack{this};
    while (!stack.empty()) {
        TControl* c = stack.back();
        stack.pop_back();
        if (c != this)
            c->SetEnabled(v);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            for (int i = 0; i < w->ControlCount(); ++i)
                stack.push_back(w->Controls(i));
    }
}

// In list mode focus moves on to the list view when it can take it.
void TSelectPanel::SetFocus() {
    TCustomGroupBox::SetFocus();
    if (!IsRangeMode() && ListBox->CanFocus())
        ListBox->SetFocus();
}

void TSelectPanel::Loaded() {
    TCustomGroupBox::Loaded();
    LayoutPanel();
}

// ---- Layout -------------------------------------------------------------------------------

int TSelectPanel::TextHeightOf(const TControl* c) const {
    return QFontMetrics(c->Font()->ToQFont()).height();
}

// Width is the caption without its '&' markers plus kChoiceExtraWidth (room for the box), and
// height is the font height plus 2.
void TSelectPanel::SizeChoiceBox() {
    QFontMetrics fm(chkChoice->Font()->ToQFont());
    std::string shown = StripAccel(chkChoice->Caption()).shown;
    chkChoice->SetBounds(chkChoice->Left(), chkChoice->Top(),
                         fm.horizontalAdvance(QString::fromStdString(shown)) + kChoiceExtraWidth,
                         fm.height() + 2);
}

// Both inner panels get the same bounds and the front one is raised. bottomMargin is also used as
// the right margin: Height 45, top 17 and margin 3 give height 25.
void TSelectPanel::PlaceInner(TPanel* front, TPanel* back, int top, int bottomMargin) {
    const int left = 2;
    int height = Height() - top - bottomMargin;
    int width = Width() - left - bottomMargin;
    for (TPanel* p : {back, front})
        p->SetBounds(left, top, width, height);
    front->BringToFront();
}

// Puts the check box under the group caption, and both panels 2 px below the check box text. The
// checked state decides which panel is in front.
void TSelectPanel::PlaceForUserChoice() {
    chkChoice->SetBounds(kChoiceLeft, TextHeightOf(this) + 1, chkChoice->Width(),
                         chkChoice->Height());
    int top = TextHeightOf(chkChoice) + chkChoice->Top() + 2;
    TPanel* front = chkChoice->Checked() ? pnlRange : pnlList;
    TPanel* back = front == pnlRange ? pnlList : pnlRange;
    const int left = 2;
    for (TPanel* p : {back, front})
        p->SetBounds(left, top, Width() - left - 2, Height() - top - 2);
    front->BringToFront();
}

// Does nothing until a style has been applied, so property loading in any order cannot lay out too
// early.
void TSelectPanel::LayoutPanel() {
    if (!styleApplied_)
        return;
    SizeChoiceBox();
    int top = TextHeightOf(this) + 3;
    switch (style_) {
    case sp_Range:
        chkChoice->SetVisible(false);
        PlaceInner(pnlRange, pnlList, top, kBevelWidth + 2);
        lblBegin->SetCaption(WordFor(beginWords_.get(), useVertical_ ? 1 : 0));
        lblFinal->SetCaption(WordFor(finalWords_.get(), useVertical_ ? 1 : 0));
        if (useVertical_)
            LayoutRangeVertical();
        else
            LayoutRangeHorizontal();
        break;
    case sp_Discrete:
        chkChoice->SetVisible(false);
        PlaceInner(pnlList, pnlRange, top, kBevelWidth + 2);
        LayoutList();
        break;
    case sp_UserChoice:
        chkChoice->SetVisible(true);
        PlaceForUserChoice();
        lblBegin->SetCaption(WordFor(beginWords_.get(), 1));
        lblFinal->SetCaption(WordFor(finalWords_.get(), 1));
        LayoutRangeVertical();
        LayoutList();
        break;
    }
}

void TSelectPanel::LayoutRangeHorizontal() {
    // t centers the edit row vertically in pnlRange.
    int t = (pnlRange->Height() - edBegin->Height()) / 2;
    lblBegin->SetBounds(2, t, lblBegin->Width(), lblBegin->Height());
    int width = 0;
    // The two edits share the width left after the labels, the buttons and fixed gaps. For
    // pnlRange width 348, labels 14 px at left 2 and buttons 23 px: (348-2-14-23-14-23-8)/2-1 =
    // 131.
    if (canOpenWin_) {
        width = (pnlRange->Width() - lblBegin->Left() - lblBegin->Width() - btnBegin->Width() -
                 lblFinal->Width() - btnFinal->Width() - 8) /
                    2 -
                1;
    } else {
        width =
            (pnlRange->Width() - lblBegin->Left() - lblBegin->Width() - lblFinal->Width() - 4) / 2 -
            1;
    }
    edBegin->SetBounds(Right(lblBegin) + 1, t, width, edBegin->Height());
    int finalLeft = Right(edBegin) + 4;
    if (canOpenWin_) {
        btnBegin->SetBounds(Right(edBegin) + 2, t, btnBegin->Width(), btnBegin->Height());
        finalLeft = Right(btnBegin) + 2;
    }
    lblFinal->SetBounds(finalLeft, t, lblFinal->Width(), lblFinal->Height());
    edFinal->SetBounds(Right(lblFinal) + 2, t, width, edFinal->Height());
    if (canOpenWin_)
        btnFinal->SetBounds(Right(edFinal) + 2, t, btnFinal->Width(), btnFinal->Height());
}

void TSelectPanel::LayoutRangeVertical() {
    // g is a third of the height left after the two edits, used as top gap and row gap.
    int g = (pnlRange->Height() - edBegin->Height() - edFinal->Height()) / 3;
    lblBegin->SetBounds(2, g, lblBegin->Width(), lblBegin->Height());
    int width = canOpenWin_ ? pnlRange->Width() - lblBegin->Left() - lblBegin->Width() -
                                  btnBegin->Width() - 4
                            : pnlRange->Width() - lblBegin->Left() - lblBegin->Width() - 2;
    edBegin->SetBounds(Right(lblBegin) + 2, g, width, edBegin->Height());
    if (canOpenWin_)
        btnBegin->SetBounds(Right(edBegin) + 1, g, btnBegin->Width(), btnBegin->Height());
    // lblBegin->Top() equals g, so the second row starts at 2g plus the edit height.
    int finalTop = g + lblBegin->Top() + edBegin->Height();
    lblFinal->SetBounds(lblBegin->Left(), finalTop, lblFinal->Width(), lblFinal->Height());
    edFinal->SetBounds(edBegin->Left(), finalTop, width, edFinal->Height());
    if (canOpenWin_)
        btnFinal->SetBounds(btnBegin->Left(), finalTop, btnFinal->Width(), btnFinal->Height());
}

// The open button sits to the right of the list and the two delete buttons are stacked below it.
void TSelectPanel::LayoutList() {
    // The list leaves the space of btnOpenWin also when the button is hidden.
    ListBox->SetBounds(ListBox->Left(), 0,
                       pnlList->Width() - ListBox->Left() - btnOpenWin->Width() - 3,
                       pnlList->Height());
    btnOpenWin->SetBounds(ListBox->Width() + 2, ListBox->Top(), btnOpenWin->Width(),
                          btnOpenWin->Height());
    // Width minus Left plus Right gives the open button's width plus its top. With width 23 at top
    // 0, btnDeleteOne starts at 23, directly under it.
    btnDeleteOne->SetBounds(btnOpenWin->Left(),
                            Right(btnOpenWin) - btnOpenWin->Left() + btnOpenWin->Top(),
                            btnDeleteOne->Width(), btnDeleteOne->Height());
    btnDeleteAll->SetBounds(btnOpenWin->Left(), btnDeleteOne->Top() + btnDeleteOne->Height(),
                            btnDeleteAll->Width(), btnDeleteAll->Height());
}

void TSelectPanel::Resized() {
    TCustomGroupBox::Resized();
    LayoutPanel();
}

void TSelectPanel::FontChanged() {
    TCustomGroupBox::FontChanged();
    LayoutPanel();
}

// ---- Lookup and list buttons --------------------------------------------------------------

void TSelectPanel::LookupClicked(TObject* sender) {
    // Each range button serves its own edit; btnOpenWin serves the list.
    TWinControl* part = sender == btnBegin   ? static_cast<TWinControl*>(edBegin)
                        : sender == btnFinal ? static_cast<TWinControl*>(edFinal)
                                             : static_cast<TWinControl*>(ListBox);
    if (part->CanFocus())
        part->SetFocus();
    // The owning form is preferred, then the parent form. WM_F2LOOKUP is sent synchronously with
    // the part in lParam, before OnOpenWinClick runs.
    TWinControl* form = dynamic_cast<TCustomForm*>(Owner());
    if (!form)
        form = GetParentForm(this);
    if (form)
        SendMessage(form->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(part));
    if (OnOpenWinClick)
        OnOpenWinClick(this, part);
}

// OnDeleteClick can veto the delete. Selected items are deleted from the end backwards so the
// indexes still to be visited stay valid.
void TSelectPanel::DeleteOneClicked(TObject*) {
    bool accept = true;
    if (OnDeleteClick)
        OnDeleteClick(btnDeleteOne, accept);
    if (!accept)
        return;
    TListItems* items = ListBox->Items();
    items->BeginUpdate();
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Item(i)->Selected())
            items->Delete(i);
    items->EndUpdate();
    // The list changed outside the row store, so the store must be rebuilt from the list before
    // its next use.
    InvalidateListState();
}

// Clears both the store and the list, then gives the list focus when it can take it.
void TSelectPanel::DeleteAllClicked(TObject*) {
    ClearRows();
    if (ListBox->CanFocus())
        ListBox->SetFocus();
    if (OnClearClick)
        OnClearClick(btnDeleteAll);
}

// ---- Rows ---------------------------------------------------------------------------------

void TOrlListView::ReleaseHeldRows() {
    // Hands the held rows to the list through the panel's FlushRows, when a panel is attached.
    if (ReleaseRows)
        ReleaseRows();
}

void TOrlListView::FontChanged() {
    // The counter lets LetterWidth know its cached width is stale.
    ++fontGeneration_;
    TListView::FontChanged();
}

bool TSelectPanel::RowsInStep() const {
    // In step only when the store was built and the list has not changed since the revision was
    // recorded.
    return rowsBuilt_ && rowsRevision_ == ListBox->Items()->Revision();
}

void TSelectPanel::SyncRows() {
    // The list was changed behind the panel's back: take its rows as they are, order unknown.
    if (!RowsInStep())
        RebuildRows();
}

// Pending rows are flushed first, so the list holds every row. The store is then rebuilt in list
// order, with the caption as text 0 followed by the sub-items.
void TSelectPanel::RebuildRows() {
    SettleRows();
    rows_.Reset();
    TListItems* items = ListBox->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        std::vector<std::string> texts = item->SubItems()->ToVector();
        texts.insert(texts.begin(), item->Caption());
        rows_.AppendShown(item, std::move(texts));
    }
    rowsBuilt_ = true;
    rowsRevision_ = items->Revision();
}

// Only a store with changes asks the list to hold. The list later releases them through
// ReleaseRows, which calls FlushRows.
void TSelectPanel::HoldRows() {
    if (rows_.HasChanges())
        ListBox->HoldRows();
}

void TSelectPanel::SettleRows() {
    if (rows_.HasChanges())
        FlushRows();
}

// Removes the store's doomed items from the list, then builds list items for the pending rows and
// inserts them in one call. rowsFlushing_ blocks nested flushes.
void TSelectPanel::FlushRows() {
    if (rowsFlushing_ || !rows_.HasChanges())
        return;
    TListItems* items = ListBox->Items();
    std::vector<int> at;
    std::vector<std::unique_ptr<TListItem>> made;
    {
        // Reading the list below must not start another hand-over.
        rowsFlushing_ = true;
        // The destructor clears the flag on every exit from this block, including an exception.
        struct TDone {
            bool& flag;
            ~TDone() { flag = false; }
        } done{rowsFlushing_};
        bool inStep = RowsInStep();
        // One revision step is counted per delete made here, so any other change to the list shows
        // up as a mismatch below.
        std::uint64_t expected = rowsRevision_;
        for (TListItem* item : rows_.TakeDoomed()) {
            int index = items->IndexOf(item);
            if (index >= 0) {
                items->Delete(index);
                ++expected;
            }
        }
        // A handler that changed the list leaves the places unknown: the rows go last and
        // the next AddRow starts over from the list.
        inStep = inStep && items->Revision() == expected;
        const int end = items->Count();
        const int subItems = rows_.SubItemCount();
        at.reserve(static_cast<std::size_t>(rows_.Pending()));
        made.reserve(static_cast<std::size_t>(rows_.Pending()));
        rows_.ShowPending([&](const TSelectRows::TRow& row, int place) {
            auto item = std::make_unique<TListItem>(items);
            item->SetCaption(row.texts[0]);
            TStrings* sub = item->SubItems();
            sub->BeginUpdate();
            for (std::size_t k = 1; k < row.texts.size(); ++k)
                sub->Add(row.texts[k]);
            // Every new item gets as many sub-items as the widest stored row, padded with empty
            // strings.
            while (sub->Count() < subItems)
                sub->Add("");
            sub->EndUpdate();
            // In step, each row goes to the place the store chose. Otherwise it is appended after
            // the last existing item.
            at.push_back(inStep ? place : end);
            made.push_back(std::move(item));
            return made.back().get();
        });
        // Out of step, the next SyncRows rebuilds the store from the list.
        rowsBuilt_ = inStep;
        rowsRevision_ = items->Revision();
    }
    if (made.empty())
        return;
    ++rowsRevision_; // the insertion below, before any handler of it runs
    try {
        items->InsertItems(at, std::move(made));
    } catch (...) {
        // The list's contents are unknown after a failed insert, so the store is marked for
        // rebuilding.
        rowsBuilt_ = false;
        throw;
    }
}

void TSelectPanel::InvalidateListState() {
    SettleRows();
    rowsBuilt_ = false;
}

// Store and list are both empty now, so they are in step at the list's current revision.
void TSelectPanel::ClearRows() {
    rows_.Clear();
    ListBox->Items()->Clear();
    rowsBuilt_ = true;
    rowsRevision_ = ListBox->Items()->Revision();
}

// The store is sorted in its own order, then the list items are reordered to match it.
void TSelectPanel::SortRows() {
    SettleRows();
    SyncRows(); // every row is a list item now, in the list's order
    rows_.Sort();
    ShowStoredOrder();
}

void TSelectPanel::ShowStoredOrder() {
    // Store position per list item. Items the store does not know rank as rank.size() and so come
    // after all known ones.
    std::unordered_map<const TListItem*, std::size_t> rank;
    rank.reserve(static_cast<std::size_t>(rows_.Count()));
    for (const auto& row : rows_.Rows())
        rank.emplace(row->item, rank.size());
    auto rankOf = [&rank](const TListItem* item) {
        auto it = rank.find(item);
        return it == rank.end() ? rank.size() : it->second;
    };
    ListBox->CustomSort(
        [&](TListItem* a, TListItem* b, int) {
            std::size_t ra = rankOf(a), rb = rankOf(b);
            return ra < rb ? -1 : ra > rb ? 1 : 0;
        },
        0);
    rowsRevision_ = ListBox->Items()->Revision(); // sorting moved rows, it changed no text
}

// Widens the store to at least subItems, then pads every existing list item with empty sub-items
// up to the store's width. Rows not yet handed over are skipped, since FlushRows pads them.
void TSelectPanel::PadRows(int subItems) {
    SettleRows();
    SyncRows(); // every stored row is a list item now
    rows_.WidenSubItems(subItems);
    // The store may keep a width wider than asked, so its value is read back.
    subItems = rows_.SubItemCount();
    TListItems* items = ListBox->Items();
    items->BeginUpdate();
    for (const auto& row : rows_.Rows()) {
        if (!row->item)
            continue; // padded when handed over
        TStrings* sub = row->item->SubItems();
        if (sub->Count() >= subItems)
            continue;
        sub->BeginUpdate();
        while (sub->Count() < subItems)
            sub->Add("");
        sub->EndUpdate();
    }
    items->EndUpdate();
    rowsRevision_ = items->Revision();
}

// Width of 'W' in the list's font, recomputed only when the font generation has changed.
int TSelectPanel::LetterWidth() {
    if (letterFont_ != ListBox->FontGeneration()) {
        letterWidth_ = QFontMetrics(ListBox->Font()->ToQFont()).horizontalAdvance(QLatin1Char('W'));
        letterFont_ = ListBox->FontGeneration();
    }
    return letterWidth_;
}

// Each column is as wide as the widest stored text or its caption, in bytes, times the letter
// width. An 8 px 'W' and a widest of 12 bytes give 96 px.
void TSelectPanel::ApplyColumnWidths() {
    if (!ListBox->ColumnsAutoSize())
        return;
    int w = LetterWidth();
    TListColumns* columns = ListBox->Columns();
    for (int k = 0; k < columns->Count(); ++k) {
        TListColumn* column = columns->Items(k);
        int bytes = std::max(rows_.WidestBytes(k), InterfaceByteLength(column->Caption()));
        if (column->Width() != w * bytes)
            column->SetWidth(w * bytes);
    }
}

bool TSelectPanel::AddRow(const std::vector<std::string>& texts) {
    return AddTexts(texts);
}

// Empty input adds nothing. Otherwise columns are added until every text has one, stored rows are
// widened, rows in unknown order are sorted first when sorting is on, and the row is stored and
// held. Any exception leaves the list marked for rebuilding and yields false.
bool TSelectPanel::AddTexts(std::vector<std::string> texts) {
    if (texts.empty())
        return false;
    try {
        SyncRows();
        TListColumns* columns = ListBox->Columns();
        while (columns->Count() < static_cast<int>(texts.size()))
            columns->Add()->SetCaption("Data" + std::to_string(columns->Count()));
        int subItems = static_cast<int>(texts.size()) - 1;
        if (subItems > rows_.SubItemCount())
            PadRows(subItems);
        // Rows in no known order are sorted in the list too before the row finds its place.
        if (sortListBox_ && !rows_.Sorted())
            SortRows();
        rows_.Add(std::move(texts), sortListBox_);
        HoldRows();
        ApplyColumnWidths();
        return true;
    } catch (...) {
        // Invalidation can itself throw; that is swallowed too, so AddTexts never throws.
        try {
            InvalidateListState();
        } catch (...) {
        }
        return false;
    }
}

// Any duplicate check also turns sorting on. Duplicates are removed at once only in list mode.
void TSelectPanel::SetCheckDuplicate(TCheckDuplicate v) {
    rows_.SetDuplicates(v);
    if (v == cd_None)
        return;
    SyncRows();
    SetSortListBox(true);
    if (!IsRangeMode()) {
        rows_.RemoveDuplicates();
        HoldRows();
    }
    ApplyColumnWidths();
}

// Turning sorting on sorts the existing rows at once; turning it off keeps their current order.
void TSelectPanel::SetSortListBox(bool v) {
    if (v == sortListBox_)
        return;
    sortListBox_ = v;
    if (!v)
        return;
    SyncRows();
    SortRows();
}

// The store receives the clicked column before re-sorting, and the list is then reordered to
// match.
void TSelectPanel::ClickColumnHeader(int column) {
    SyncRows();
    rows_.ClickColumn(column);
    SortRows();
}

// Rebuilt from the list columns on every call. The returned list is owned by the panel.
TStrings* TSelectPanel::ColumnCaptions() const {
    columnCaptions_->Clear();
    TListColumns* columns = ListBox->Columns();
    for (int k = 0; k < columns->Count(); ++k)
        columnCaptions_->Add(columns->Items(k)->Caption());
    return columnCaptions_.get();
}

// Replaces all columns, each with ColumnHeaderWidth. A null list leaves no columns.
void TSelectPanel::SetColumnCaptions(TStrings* captions) {
    TListColumns* columns = ListBox->Columns();
    columns->Clear();
    if (!captions)
        return;
    for (int k = 0; k < captions->Count(); ++k) {
        TListColumn* c = columns->Add();
        c->SetCaption(captions->Get(k));
        c->SetWidth(ColumnHeaderWidth);
    }
}

// ---- Saved value --------------------------------------------------------------------------

std::string TSelectPanel::ListText() const {
    // Appends one encoded row per list item, in the list's current order.
    std::string text;
    TListItems* items = ListBox->Items();
    for (int i = 0; i < items->Count(); ++i) {
        const TListItem* item = items->Item(i);
        TSelectSavedValue::AppendRow(text, item->Caption(), *item->SubItems());
    }
    return text;
}

// The list is emptied first, then each parsed row goes through AddTexts inside one update batch.
// The result is whatever ForEachRow returns.
bool TSelectPanel::RebuildList(const std::string& listText) {
    ClearRows();
    ListBox->Items()->BeginUpdate();
    bool ok = TSelectSavedValue::ForEachRow(
        listText, [this](std::vector<std::string>&& texts) { return AddTexts(std::move(texts)); });
    ListBox->Items()->EndUpdate();
    return ok;
}

// Range mode saves both edit texts; list mode saves the list rows.
std::string TSelectPanel::SaveValue() const {
    TSelectSavedValue value;
    value.Style = style_;
    value.RangeMode = IsRangeMode();
    if (value.RangeMode) {
        value.Begin = edBegin->Text();
        value.End = edFinal->Text();
    } else {
        value.List = ListText();
    }
    return value.Text();
}

// Text that cannot be read is ignored. A discrete list that fails to rebuild throws
// kSaveValueParseError. For user choice the check box is set before the values are applied.
void TSelectPanel::LoadSaveValue(const std::string& text, const TSaveValueDates* dates) {
    std::optional<TSelectSavedValue> value = TSelectSavedValue::Read(text);
    if (!value)
        return;
    if (value->Style == sp_Discrete) {
        if (!RebuildList(value->List))
            throw Exception(kSaveValueParseError);
        return;
    }
    if (value->Style == sp_UserChoice)
        SetUserChoice(value->RangeMode);
    if (!value->RangeMode) {
        RebuildList(value->List); // a list that cannot be rebuilt is ignored here
        return;
    }
    // For range style with dates given, the mask is applied first, then each stored eight-digit
    // date is turned into the configured date text.
    if (value->Style == sp_Range && dates) {
        SetEditMask(dates->EditMask);
        for (std::string* date : {&value->Begin, &value->End})
            *date = DateToCodeText(dates->DateFormatCode, dates->DateSign, Date8ToDate(*date));
    }
    edBegin->SetText(value->Begin);
    edFinal->SetText(value->End);
}

// ---- Range ordering -----------------------------------------------------------------------

void TSelectPanel::RangeLeft() {
    // Blanks are trimmed unless the mask starts with '!'. The rule may then rewrite or reorder the
    // two ends, and only an edit whose text changed is written back.
    if (editMask_.empty() || editMask_[0] != '!') {
        edBegin->SetText(std::string(TrimBlanks(edBegin->Text())));
        edFinal->SetText(std::string(TrimBlanks(edFinal->Text())));
    }
    std::string begin = edBegin->Text(), end = edFinal->Text();
    TSelectRangeRule rule{valueType_,          emptyMaskText_, useDiscard_, discard_,
                          autoChangeDateSite_, dateType_,      dateSign_};
    std::string oldBegin = begin, oldEnd = end;
    rule.Order(begin, end);
    if (begin != oldBegin)
        edBegin->SetText(begin);
    if (end != oldEnd)
        edFinal->SetText(end);
}

// Puts the range in order before the base exit handling runs.
void TSelectPanel::DoExit() {
    RangeLeft();
    TCustomGroupBox::DoExit();
}
