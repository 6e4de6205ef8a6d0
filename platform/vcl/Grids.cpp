/*
 * Puts a spreadsheet-style cell grid on a Qt table widget. A view subclass, a selection model and
 * an item delegate pass current-cell moves, painting and in-place editing back to TCustomGrid. A
 * move first goes through TGridSelectionModel, which asks CanSelectCell (the fixed-cell test, then
 * OnSelectCell). An accepted move reaches TGridView::currentChanged, which records col_/row_
 * through CurrentMoved. The delegate paints every cell through PaintCell and builds an editor from
 * the column's TColumnEditor. Each edit is sent at once to SetEditText, so nothing is committed
 * when the editor closes. TStringGrid keeps each cell's text and object pointer in a
 * QTableWidgetItem, and it shows columns and rows as fixed-length string lists that it creates
 * when first asked for.
 */
#include "Grids.h"

#include "Forms.h"
#include "TypInfo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

// Converts std::string to QString, reading the bytes as UTF-8.
static QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
static std::string S(const QString& s) {
    return s.toStdString();
}

namespace {
// The item data role under which TStringGrid keeps a cell's object pointer, stored as void*.
constexpr int kObjectRole = Qt::UserRole + 1;
} // namespace

// ---------------------------------------------------------------------------------------
// The view: a table whose current cell the grid approves, whose cells the grid paints, and
// whose editors the column settings choose.

class TGridView;

namespace {

// Every change of the current cell passes the grid's approval (OnSelectCell, fixed cells).
class TGridSelectionModel : public QItemSelectionModel {
public:
    // Replaces the table's default selection model, so every route that sets the current index
    // goes through the grid's check.
    TGridSelectionModel(QAbstractItemModel* model, TCustomGrid* grid)
        : QItemSelectionModel(model), grid_(grid) {}
    // Invalid indexes and a repeat of the current index pass without asking, so clearing the
    // current cell or setting it again never raises OnSelectCell; a refused move returns before
    // the base call and leaves the current index unchanged.
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (index.isValid() && index != currentIndex() &&
            !grid_->CanSelectCell(index.column(), index.row()))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    TCustomGrid* grid_;
};

} // namespace

// Tracks the one open cell editor and turns clicks, cursor keys and current-index changes into
// calls on the grid.
class TGridView : public QTableWidget {
public:
    explicit TGridView(TCustomGrid* grid) : grid_(grid) {}
    TCustomGrid* grid_;
    // A QPointer becomes null on its own once Qt deletes the editor widget; EditorMode and
    // InplaceEditor read it.
    QPointer<QWidget> editor;
    // The text widget inside the open editor (the edit, or the list).
    QPointer<QWidget> editorInput;

    // commitData runs the delegate's empty setModelData, so closing writes nothing; the cell
    // already holds every typed change.
    void CloseEditor() {
        if (QWidget* e = editor) {
            commitData(e);
            closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }
    // Installed on editorInput by createEditor; a key that DispatchKey reports handled never
    // reaches the editor.
    bool eventFilter(QObject* o, QEvent* e) override {
        // Keys typed into a cell editor are the grid's keys (OnKeyDown, OnKeyPress, ...).
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && o == editorInput)
            if (TCustomForm::DispatchKey(viewport(), static_cast<QKeyEvent*>(e)))
                return true;
        return QTableWidget::eventFilter(o, e);
    }

protected:
    // Only the tracked editor clears the pointers; any other editor is passed straight to the
    // base.
    void closeEditor(QWidget* e, QAbstractItemDelegate::EndEditHint hint) override {
        // Qt deletes the editor later; the grid has none from now on.
        if (e == editor) {
            editor = nullptr;
            editorInput = nullptr;
        }
        QTableWidget::closeEditor(e, hint);
    }
    // The base press runs first, so an allowed move to the clicked cell has already happened
    // before the comparison. Clicking a toggle cell thus both moves to it and toggles it, while a
    // refused move toggles nothing. ToggleCell itself rejects cells that are not in toggle
    // columns.
    void mousePressEvent(QMouseEvent* e) override {
        QTableWidget::mousePressEvent(e);
        QModelIndex at = indexAt(e->position().toPoint());
        // A click on a toggle cell it could move to moves the cell on.
        if (e->button() == Qt::LeftButton && at.isValid() && at == currentIndex())
            grid_->ToggleCell(at.column(), at.row());
    }
    // Keys stop at the first cell after the fixed ones (Home, Ctrl+Home, Page Up) instead of
    // aiming at a fixed cell, which the grid would refuse, leaving the current cell put.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        // Example: with FixedCols 1 and ColCount 5, Home yields column 0, which becomes max(0,
        // min(1, 4)) = 1. Rows are clamped the same way.
        QModelIndex i = QTableWidget::moveCursor(action, modifiers);
        if (!i.isValid())
            return i;
        int col = std::max(i.column(), std::min(grid_->FixedCols(), grid_->ColCount() - 1));
        int row = std::max(i.row(), std::min(grid_->FixedRows(), grid_->RowCount() - 1));
        return model()->index(row, col);
    }
    // The base runs first, so Qt repaints the old and new cells. An invalid current index leaves
    // col_/row_ at their last values.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableWidget::currentChanged(current, previous);
        if (current.isValid())
            grid_->CurrentMoved(current.column(), current.row());
    }
};

namespace {

// Paints every cell through the grid and builds one editor widget per editing session from the
// column's editor setting.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TCustomGrid* grid, TGridView* view)
        : QStyledItemDelegate(view), grid_(grid), view_(view) {}

    // All drawing is left to PaintCell, which works out selection from the grid's current cell and
    // options.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        grid_->PaintCell(*p, index.column(), index.row(), option.rect,
                         option.state & QStyle::State_Selected);
    }

    // Toggle columns return no widget, so Qt opens no editor for them. The widget stored as editor
    // is the one Qt places over the cell, while input is the widget that takes keys and text.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        int col = index.column(), row = index.row();
        TColumnEditor ed = grid_->ColumnEditor(col);
        QWidget* editor = nullptr;
        QWidget* input = nullptr;
        switch (ed.Style) {
        case esToggle:
            return nullptr;
        case esPickList: {
            auto* combo = new QComboBox(parent);
            for (const auto& item : ed.Items)
                combo->addItem(Q(item));
            // The lambda is tied to the combo's lifetime. The "filled" property is false while
            // setEditorData loads the list, so loading never reports a change.
            QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                             [g = grid_, col, row, combo](const QString& t) {
                                 if (combo->property("filled").toBool())
                                     g->EditorTextChanged(col, row, S(t));
                             });
            editor = input = combo;
            break;
        }
        // A frameless edit with a tool button beside it. The box forwards focus to the edit, and
        // the button never takes focus, so clicking it leaves typing in the edit.
        case esEllipsis: {
            auto* box = new QWidget(parent);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* edit = new QLineEdit(box);
            edit->setFrame(false);
            auto* button = new QToolButton(box);
            button->setText(QStringLiteral("…"));
            button->setFocusPolicy(Qt::NoFocus);
            button->setObjectName("EditButton");
            layout->addWidget(edit, 1);
            layout->addWidget(button);
            box->setFocusProxy(edit);
            QObject::connect(button, &QToolButton::clicked, button,
                             [g = grid_] { g->EditButtonClicked(); });
            editor = box;
            input = edit;
            break;
        }
        case esSimple: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            editor = input = edit;
            break;
        }
        }
        // textEdited fires only for user input, not for setText, so setEditorData never echoes
        // text back into the cell. The combo already reports through currentTextChanged.
        if (auto* edit = qobject_cast<QLineEdit*>(input))
            QObject::connect(
                edit, &QLineEdit::textEdited, edit,
                [g = grid_, col, row](const QString& t) { g->EditorTextChanged(col, row, S(t)); });
        // The view filters the input's keys, so keys typed in the editor reach the grid's key
        // handlers.
        input->installEventFilter(view_);
        // Records the editor for EditorMode and InplaceEditor, and the input for FocusWidget.
        view_->editor = editor;
        view_->editorInput = input;
        return editor;
    }

    // Loads the editor from GetEditText, which OnGetEditText may rewrite.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        std::string text = grid_->EditTextFor(index.column(), index.row());
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setProperty("filled", false);
            int i = combo->findText(Q(text));
            // Text not found in Items is added as an extra entry. Example: with Items {"a","b"}
            // and text "c", "c" is added at index 2 and selected. Empty unknown text keeps index
            // -1, which shows a blank combo.
            if (i < 0 && !text.empty()) {
                combo->addItem(Q(text));
                i = combo->count() - 1;
            }
            combo->setCurrentIndex(i);
            combo->setProperty("filled", true);
            return;
        }
        // For the ellipsis editor, the outer widget is the box, so its child line edit is looked
        // up.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            edit = editor->findChild<QLineEdit*>();
        // The cell follows the editor while typing; refreshing an editor that already shows
        // the text would only move its caret.
        if (edit && S(edit->text()) != text)
            edit->setText(Q(text));
    }

    // Because of this, commitData in CloseEditor has no effect on the cells.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {
        // The cell took every change as it was typed.
    }

    // Returning false keeps QStyledItemDelegate from acting on Tab, Return and Escape itself by
    // committing or closing the editor.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Keys are the grid's business (Tab with goTabs, Return and Escape for the dialog's
        // buttons); the delegate keeps only its focus handling.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
            event->type() == QEvent::ShortcutOverride)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // The editor is one pixel smaller on the right and bottom, so the grid lines PaintCell draws
    // on those edges stay visible.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
    }

private:
    TCustomGrid* grid_;
    TGridView* view_;
};

// Built once on first use; the names are listed in the same order as the TGridOption enumerators.
const TTypeInfo& GridOptionsType() {
    static const TTypeInfo t = MakeSetType(
        "TGridOptions",
        {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
         "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
         "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"});
    return t;
}

// Publishes the grid's properties by name with their getter and setter, plus its events; the
// scroll style type is built on the first call and kept by the builder.
template <class C> void DescribeGrid(TPropertyBuilder<C>& b) {
    static const TTypeInfo& scroll =
        b.Own(MakeEnumType("TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}));
    b.Int("ColCount", &C::ColCount, &C::SetColCount);
    b.Int("RowCount", &C::RowCount, &C::SetRowCount);
    b.Int("FixedCols", &C::FixedCols, &C::SetFixedCols);
    b.Int("FixedRows", &C::FixedRows, &C::SetFixedRows);
    b.Color("FixedColor", &C::FixedColor, &C::SetFixedColor);
    b.Int("DefaultColWidth", &C::DefaultColWidth, &C::SetDefaultColWidth);
    b.Int("DefaultRowHeight", &C::DefaultRowHeight, &C::SetDefaultRowHeight);
    b.Int("GridLineWidth", &C::GridLineWidth, &C::SetGridLineWidth);
    b.Bool("DefaultDrawing", &C::DefaultDrawing, &C::SetDefaultDrawing);
    b.Set("Options", GridOptionsType(), &C::Options, &C::SetOptions);
    b.Ord("ScrollBars", scroll, &C::ScrollBars, &C::SetScrollBars);
    b.Event("OnSelectCell", "TSelectCellEvent", &C::OnSelectCell);
    b.Event("OnDrawCell", "TDrawCellEvent", &C::OnDrawCell);
    b.Event("OnGetEditText", "TGetEditEvent", &C::OnGetEditText);
    b.Event("OnSetEditText", "TSetEditEvent", &C::OnSetEditText);
    b.Event("OnEditButtonClick", "TNotifyEvent", &C::OnEditButtonClick);
    b.Event("OnTopLeftChanged", "TNotifyEvent", &C::OnTopLeftChanged);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TCustomGrid

STEWARD_REGISTER_CLASS(TCustomGrid, [](TPropertyBuilder<TCustomGrid>& b) { DescribeGrid(b); });

// Fixed rows and columns are painted as ordinary cells, so Qt's headers are hidden. A minimum
// section size of 0 lets widths and heights go down to zero.
TCustomGrid::TCustomGrid(TComponent* owner) : TWinControl(owner, new TGridView(this)) {
    auto* view = static_cast<TGridView*>(Table());
    view->setSelectionModel(new TGridSelectionModel(view->model(), this));
    view->setItemDelegate(new TGridDelegate(this, view));
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Selection is drawn by PaintCell from col_/row_, and Tab is left to DoKeyDown, so Qt's own
    // selection and Tab navigation are off.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    // Editors open only through SetEditorMode (F2, typing, goAlwaysShowEditor), never by Qt's
    // triggers.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The viewport takes the mouse: its clicks are the grid's.
    WatchWidget(view->viewport());
    // Any change of either scroll bar, including scrolling done by code, raises OnTopLeftChanged
    // unless the grid is quiet.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [this] {
        if (!Quiet() && OnTopLeftChanged)
            Guard([&] { OnTopLeftChanged(this); });
    });
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view, [this] {
        if (!Quiet() && OnTopLeftChanged)
            Guard([&] { OnTopLeftChanged(this); });
    });
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    // Five columns and five rows with the field defaults: one fixed column, one fixed row, and the
    // current cell at (1, 1). The defaults set next size all of these cells.
    view->setColumnCount(5);
    view->setRowCount(5);
    SetDefaultColWidth(64);
    SetDefaultRowHeight(24);
    ApplyOptions();
    // Goes through the selection model like any other move, and CurrentMoved then records (1, 1).
    view->setCurrentCell(row_, col_);
    SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

// The widget is the TGridView created in the constructor.
QTableWidget* TCustomGrid::Table() const {
    return static_cast<QTableWidget*>(Widget());
}

int TCustomGrid::ColorRole() const {
    return QPalette::Base;
}

int TCustomGrid::ColCount() const {
    return Table()->columnCount();
}

int TCustomGrid::RowCount() const {
    return Table()->rowCount();
}

// Counts below 1 become 1. FixedCols is lowered directly so at least one non-fixed column remains,
// and added columns get the default width. Example: with ColCount 5, FixedCols 1 and Col 4,
// SetColCount(3) leaves col_ at 2; SetColCount(1) sets fixedCols_ to 0.
void TCustomGrid::SetColCount(int v) {
    v = std::max(v, 1);
    int old = ColCount();
    if (v == old)
        return;
    if (fixedCols_ >= v)
        fixedCols_ = v - 1;
    Table()->setColumnCount(v);
    for (int c = old; c < v; ++c)
        Table()->setColumnWidth(c, defaultColWidth_);
    if (col_ >= v)
        col_ = v - 1;
    // SizeChanged receives the old column count with the unchanged row count; the base version
    // does nothing.
    SizeChanged(old, RowCount());
    Table()->viewport()->update();
}

// Works like SetColCount, but for rows and row heights.
void TCustomGrid::SetRowCount(int v) {
    v = std::max(v, 1);
    int old = RowCount();
    if (v == old)
        return;
    if (fixedRows_ >= v)
        fixedRows_ = v - 1;
    Table()->setRowCount(v);
    for (int r = old; r < v; ++r)
        Table()->setRowHeight(r, defaultRowHeight_);
    if (row_ >= v)
        row_ = v - 1;
    SizeChanged(ColCount(), old);
    Table()->viewport()->update();
}

// v must be below ColCount, so one non-fixed column always remains. The current cell moves when it
// would become fixed, or when it sat on the first data column. Example: with FixedCols 1 and Col
// 1, SetFixedCols(2) moves it to column 2, while Col 3 would stay.
void TCustomGrid::SetFixedCols(int v) {
    if (v < 0 || v >= ColCount())
        throw EInvalidOperation("Fixed column count must be less than column count");
    // A current cell still at the first data cell stays there.
    bool atStart = col_ == fixedCols_;
    fixedCols_ = v;
    if (col_ < v || atStart)
        FocusCell(v, row_);
    Table()->viewport()->update();
}

// Works like SetFixedCols, but for rows.
void TCustomGrid::SetFixedRows(int v) {
    if (v < 0 || v >= RowCount())
        throw EInvalidOperation("Fixed row count must be less than row count");
    bool atStart = row_ == fixedRows_;
    fixedRows_ = v;
    if (row_ < v || atStart)
        FocusCell(col_, v);
    Table()->viewport()->update();
}

void TCustomGrid::SetFixedColor(TColor c) {
    fixedColor_ = c;
    Table()->viewport()->update();
}

// Resets every existing column to v, including widths set through SetColWidths. The header default
// covers columns Qt adds later.
void TCustomGrid::SetDefaultColWidth(int v) {
    defaultColWidth_ = v;
    Table()->horizontalHeader()->setDefaultSectionSize(v);
    for (int c = 0; c < ColCount(); ++c)
        Table()->setColumnWidth(c, v);
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    defaultRowHeight_ = v;
    Table()->verticalHeader()->setDefaultSectionSize(v);
    for (int r = 0; r < RowCount(); ++r)
        Table()->setRowHeight(r, v);
}

// Widths and heights are read and written directly on the view.
int TCustomGrid::ColWidths(int col) const {
    return Table()->columnWidth(col);
}
void TCustomGrid::SetColWidths(int col, int width) {
    Table()->setColumnWidth(col, width);
}
int TCustomGrid::RowHeights(int row) const {
    return Table()->rowHeight(row);
}
void TCustomGrid::SetRowHeights(int row, int height) {
    Table()->setRowHeight(row, height);
}

// Negative values become 0. PaintCell only checks whether the width is above zero and draws
// one-pixel lines.
void TCustomGrid::SetGridLineWidth(int v) {
    gridLineWidth_ = std::max(v, 0);
    ApplyOptions();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
    defaultDrawing_ = v;
    Table()->viewport()->update();
}

void TCustomGrid::SetOptions(TGridOptions v) {
    options_ = v;
    ApplyOptions();
}

// Called again after every option or line-width change. It also runs from the constructor, where
// Focused is not yet true, so no editor opens there.
void TCustomGrid::ApplyOptions() {
    QTableWidget* t = Table();
    // Lines are painted with the cells; Qt's own grid stays off.
    t->setShowGrid(false);
    bool sizing = options_.Contains(goColSizing);
    t->horizontalHeader()->setSectionResizeMode(sizing ? QHeaderView::Interactive
                                                       : QHeaderView::Fixed);
    // Clearing goEditing closes an open editor. With goEditing and goAlwaysShowEditor set, a
    // focused grid opens one at once.
    if (!options_.Contains(goEditing))
        static_cast<TGridView*>(t)->CloseEditor();
    else if (options_.Contains(goAlwaysShowEditor) && Focused())
        SetEditorMode(true);
    t->viewport()->update();
}

// Enabled bars appear only when the content overflows; disabled bars are always hidden.
void TCustomGrid::SetScrollBars(TScrollStyle v) {
    scrollBars_ = v;
    bool h = v == ssHorizontal || v == ssBoth;
    bool vert = v == ssVertical || v == ssBoth;
    Table()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    Table()->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Fixed cells are refused before OnSelectCell, so the handler is never asked about them.
bool TCustomGrid::CanSelectCell(int col, int row) {
    if (IsFixed(col, row))
        return false;
    return SelectCell(col, row);
}

// The answer defaults to true; OnSelectCell may set it false, and subclasses may override this.
bool TCustomGrid::SelectCell(int col, int row) {
    bool can = true;
    if (!Quiet() && OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

// Indexes outside the grid throw. Success is judged by whether col_/row_ changed, which only
// happens when the selection model accepted the move and currentChanged called CurrentMoved.
bool TCustomGrid::FocusCell(int col, int row) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidOperation("Grid index out of range");
    if (col == col_ && row == row_)
        return true;
    Table()->setCurrentCell(row, col);
    return col_ == col && row_ == row;
}

// The whole viewport is repainted on a row change or under goRowSelect, where the highlight spans
// a whole row; within one row, Qt's repaint of the two cells is enough.
void TCustomGrid::CurrentMoved(int col, int row) {
    bool rowChanged = row != row_;
    col_ = col;
    row_ = row;
    if (rowChanged || options_.Contains(goRowSelect))
        Table()->viewport()->update();
    // Under goAlwaysShowEditor the editor follows the current cell; SetEditorMode skips cells that
    // cannot be edited.
    if (options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor) && Focused())
        SetEditorMode(true);
}

// The base handling runs first; then a grid that always shows its editor opens one as it takes
// focus.
void TCustomGrid::DoEnter() {
    TWinControl::DoEnter();
    if (options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor))
        SetEditorMode(true);
}

// All other viewport events, such as mouse clicks, take the usual TWinControl route.
bool TCustomGrid::WidgetEvent(QObject* watched, QEvent* event) {
    // A key reaches the viewport only by travelling up from the editor, which handed it to
    // the grid already.
    if (watched == Table()->viewport() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return false;
    return TWinControl::WidgetEvent(watched, event);
}

// While an editor is open, focus goes to its text input: the line edit inside an ellipsis box, not
// the box.
QWidget* TCustomGrid::FocusWidget() const {
    auto* view = static_cast<TGridView*>(Table());
    return view->editorInput ? view->editorInput.data() : view;
}

// visualRect is in viewport coordinates; adding the viewport's offset gives grid coordinates.
// Example: a viewport at (1, 1) turns a cell at (64, 24) into (65, 25).
TRect TCustomGrid::CellRect(int col, int row) const {
    QRect r = Table()->visualRect(Table()->model()->index(row, col));
    QPoint o = Table()->viewport()->pos();
    return Bounds(r.x() + o.x(), r.y() + o.y(), r.width(), r.height());
}

// The reverse of CellRect; a point outside every cell gives (-1, -1).
void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    QPoint p = QPoint(x, y) - Table()->viewport()->pos();
    QModelIndex i = Table()->indexAt(p);
    col = i.isValid() ? i.column() : -1;
    row = i.isValid() ? i.row() : -1;
}

// Fixed rows scroll with the data here, so the result is raised to FixedRows. This also covers
// rowAt returning -1 on an empty viewport.
int TCustomGrid::TopRow() const {
    int r = Table()->rowAt(0);
    return std::max(r, fixedRows_);
}

int TCustomGrid::LeftCol() const {
    int c = Table()->columnAt(0);
    return std::max(c, fixedCols_);
}

// Counts the rows from TopRow that fit completely. Example: a viewport 100 high with rows 24 high
// ends at 96 after four rows; the fifth ends at 120, so the result is 4.
int TCustomGrid::VisibleRowCount() const {
    int h = Table()->viewport()->height();
    int n = 0;
    for (int r = TopRow(), y = 0; r < RowCount(); ++r) {
        y += RowHeights(r);
        if (y > h)
            break;
        ++n;
    }
    return n;
}

bool TCustomGrid::EditorMode() const {
    return static_cast<TGridView*>(Table())->editor != nullptr;
}

// Opens only when no editor is open and the current cell can be edited.
// QAbstractItemView::edit(index) ignores the NoEditTriggers setting.
void TCustomGrid::SetEditorMode(bool v) {
    auto* view = static_cast<TGridView*>(Table());
    if (!v) {
        view->CloseEditor();
        return;
    }
    if (view->editor || !CellEditable(col_, row_))
        return;
    view->edit(view->model()->index(row_, col_));
}

QWidget* TCustomGrid::InplaceEditor() const {
    return static_cast<TGridView*>(Table())->editor;
}

// A column with no stored setting gets a plain text edit with no items.
TColumnEditor TCustomGrid::ColumnEditor(int col) const {
    if (col >= 0 && static_cast<size_t>(col) < editors_.size())
        return editors_[static_cast<size_t>(col)];
    return {};
}

// Negative columns are ignored. The list grows to col+1 and fills the gaps with defaults, whatever
// ColCount is; an open editor on this column is rebuilt.
void TCustomGrid::SetColumnEditor(int col, const TColumnEditor& editor) {
    if (col < 0)
        return;
    if (editors_.size() <= static_cast<size_t>(col))
        editors_.resize(static_cast<size_t>(col) + 1);
    editors_[static_cast<size_t>(col)] = editor;
    if (col == col_ && EditorMode()) {
        // The open editor was made for the old setting.
        SetEditorMode(false);
        SetEditorMode(true);
    }
    Table()->viewport()->update();
}

// goRowSelect turns editing off; toggle columns change only through ToggleCell.
bool TCustomGrid::CellEditable(int col, int row) const {
    return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && !IsFixed(col, row) &&
           ColumnEditor(col).Style != esToggle;
}

// Example: with Items {"on","off"}, "on" becomes "off" and "off" becomes "on". The value is
// written through SetEditText, so a string grid stores it and OnSetEditText fires.
bool TCustomGrid::ToggleCell(int col, int row) {
    TColumnEditor ed = ColumnEditor(col);
    if (ed.Style != esToggle || ed.Items.empty() || !options_.Contains(goEditing) ||
        IsFixed(col, row))
        return false;
    std::string text = GetCellText(col, row);
    auto it = std::find(ed.Items.begin(), ed.Items.end(), text);
    // An empty or unknown value counts as the last one, so the next is the first ("on").
    size_t next = it == ed.Items.end() ? 0 : (it - ed.Items.begin() + 1) % ed.Items.size();
    SetEditText(col, row, ed.Items[next]);
    return true;
}

std::string TCustomGrid::EditTextFor(int col, int row) {
    return GetEditText(col, row);
}

// The entry point for editor changes from the delegate and from DoKeyPress; the write runs inside
// Guard.
void TCustomGrid::EditorTextChanged(int col, int row, const std::string& text) {
    Guard([&] { SetEditText(col, row, text); });
}

void TCustomGrid::EditButtonClicked() {
    Guard([&] {
        if (!Quiet() && OnEditButtonClick)
            OnEditButtonClick(this);
    });
}

// OnGetEditText may replace the stored text with the text the editor starts with.
std::string TCustomGrid::GetEditText(int col, int row) {
    std::string value = GetCellText(col, row);
    if (!Quiet() && OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

// The base only raises the event; TStringGrid stores the text before calling this.
void TCustomGrid::SetEditText(int col, int row, const std::string& value) {
    if (!Quiet() && OnSetEditText)
        OnSetEditText(this, col, row, value);
}

// The base grid stores no text, so default drawing shows nothing, and ToggleCell always moves to
// the first item.
std::string TCustomGrid::GetCellText(int, int) const {
    return {};
}

void TCustomGrid::SetCellText(int, int, const std::string&) {}

// Claims Tab under the same condition DoKeyDown uses to handle it.
bool TCustomGrid::WantsKey(WORD key, TShiftState shift) const {
    return key == VK_TAB && options_.Contains(goTabs) && !shift.Contains(ssCtrl);
}

// If the base handling returns false, the key goes no further. Returning false with key cleared
// marks the key as used.
bool TCustomGrid::DoKeyDown(WORD& key, TShiftState shift) {
    if (!TWinControl::DoKeyDown(key, shift))
        return false;
    if (key == VK_TAB && options_.Contains(goTabs) && !shift.Contains(ssCtrl)) {
        // The next (or previous) selectable cell, row by row.
        int cols = ColCount(), rows = RowCount();
        int step = shift.Contains(ssShift) ? -1 : 1;
        // Walks cells row by row as one position row*cols+col. Example: with 5 columns at (4, 1),
        // position 9 moves to 10, which is (0, 2) and fixed, then to 11, which is (1, 2). Cells
        // that OnSelectCell refuses are skipped. At either end of the grid the walk stops without
        // wrapping, and the Tab is still used.
        int pos = row_ * cols + col_;
        for (pos += step; pos >= 0 && pos < cols * rows; pos += step) {
            int c = pos % cols, r = pos / cols;
            if (!IsFixed(c, r) && FocusCell(c, r))
                break;
        }
        key = 0;
        return false;
    }
    // Space toggles only while no editor is open, so inside an editor it types a space.
    if (key == VK_SPACE && !EditorMode() && ToggleCell(col_, row_)) {
        key = 0;
        return false;
    }
    if (key == VK_F2 && !EditorMode() && CellEditable(col_, row_)) {
        SetEditorMode(true);
        key = 0;
        return false;
    }
    return true;
}

// Control characters and Space never open an editor.
bool TCustomGrid::DoKeyPress(char& key) {
    if (!TWinControl::DoKeyPress(key))
        return false;
    // A typed character opens the editor with that character, as typing over a cell does.
    if (!EditorMode() && static_cast<unsigned char>(key) >= 32 && key != ' ' &&
        CellEditable(col_, row_)) {
        auto* view = static_cast<TGridView*>(Table());
        SetEditorMode(true);
        // Typing replaces the cell's text in a line edit. setText does not fire textEdited, so the
        // change is reported directly; a combo editor only opens.
        if (auto* edit = qobject_cast<QLineEdit*>(view->editorInput.data())) {
            edit->setText(QString(QChar(key)));
            EditorTextChanged(col_, row_, std::string(1, key));
        }
        key = 0;
        return false;
    }
    return true;
}

// Fixed cells are never selected. Under goRowSelect, every cell in the current row is highlighted;
// otherwise only the current cell, and only with goDrawFocusSelected. The current cell gets
// gdSelected even when it is not highlighted, and gdFocused while the table or its editor has
// focus.
void TCustomGrid::PaintCell(QPainter& p, int col, int row, const QRect& rect, bool) {
    bool fixed = IsFixed(col, row);
    bool current = col == col_ && row == row_;
    bool rowSelect = options_.Contains(goRowSelect);
    bool selected =
        !fixed && (rowSelect ? row == row_ : current && options_.Contains(goDrawFocusSelected));
    bool focused = Table()->hasFocus() || EditorMode();
    TGridDrawState state;
    if (fixed)
        state.Include(gdFixed);
    if (selected || (current && !rowSelect))
        state.Include(gdSelected);
    if (current && focused)
        state.Include(gdFocused);

    p.save();
    QColor back = ColorToQColor(fixed ? fixedColor_ : selected ? clHighlight : Color());
    p.fillRect(rect, back);
    // Grid lines on the right and bottom edges of each cell.
    bool vert = options_.Contains(fixed ? goFixedVertLine : goVertLine);
    bool horz = options_.Contains(fixed ? goFixedHorzLine : goHorzLine);
    if (gridLineWidth_ > 0) {
        p.setPen(ColorToQColor(fixed ? clBlack : clSilver));
        if (vert)
            p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        if (horz)
            p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    if (fixed) {
        // Raised edge inside the lines.
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawLine(rect.left(), rect.top(), rect.right() - 1, rect.top());
        p.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom() - 1);
    }
    // The text and OnDrawCell area leave out the pixels used by lines. Text is inset 2 pixels on
    // each side.
    QRect inner = rect.adjusted(0, 0, vert ? -1 : 0, horz ? -1 : 0);
    if (defaultDrawing_) {
        std::string text = GetCellText(col, row);
        if (!text.empty()) {
            p.setFont(Table()->font());
            p.setPen(ColorToQColor(selected ? clHighlightText : Font()->Color()));
            p.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, Q(text));
        }
        // The dotted focus frame is drawn only when no highlight or editor already marks the
        // current cell.
        if (current && focused && !rowSelect && !selected && !EditorMode()) {
            p.setPen(QPen(ColorToQColor(clWindowText), 1, Qt::DotLine));
            p.drawRect(inner.adjusted(0, 0, -1, -1));
        }
    }
    p.restore();
    // The handler runs after the default drawing, so it paints over it. The canvas uses the cell's
    // painter only for this call, with the grid's font and the background colour already chosen.
    if (OnDrawCell && !Quiet()) {
        canvas_.SetPainter(&p);
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetColor(fixed ? fixedColor_ : selected ? clHighlight : Color());
        canvas_.Brush()->SetStyle(bsSolid);
        p.save();
        Guard([&] {
            OnDrawCell(this, col, row, Bounds(inner.x(), inner.y(), inner.width(), inner.height()),
                       state);
        });
        p.restore();
        canvas_.SetPainter(nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// TStringGrid

namespace {

// A column or a row of a string grid as a list: as many lines as the grid has cells there.
class TGridLineStrings : public TStrings {
public:
    // With column true, index is a column and the lines run down its rows; otherwise they run
    // across a row. Count follows the grid's size as it changes.
    TGridLineStrings(TStringGrid* grid, int index, bool column)
        : grid_(grid), index_(index), column_(column) {}
    int Count() const override { return column_ ? grid_->RowCount() : grid_->ColCount(); }
    std::string Get(int i) const override {
        CheckIndex(i, Count());
        return column_ ? grid_->Cells(index_, i) : grid_->Cells(i, index_);
    }
    void Put(int i, const std::string& s) override {
        CheckIndex(i, Count());
        if (column_)
            grid_->SetCells(index_, i, s);
        else
            grid_->SetCells(i, index_, s);
    }
    TObject* GetObject(int i) const override {
        CheckIndex(i, Count());
        return column_ ? grid_->Objects(index_, i) : grid_->Objects(i, index_);
    }
    void PutObject(int i, TObject* o) override {
        CheckIndex(i, Count());
        if (column_)
            grid_->SetObjects(index_, i, o);
        else
            grid_->SetObjects(i, index_, o);
    }
    // The line has a fixed length: Add fills the first empty cell (-1 when none is left).
    int Add(const std::string& s) override {
        for (int i = 0; i < Count(); ++i)
            if (Get(i).empty()) {
                Put(i, s);
                return i;
            }
        return -1;
    }
    void Insert(int, const std::string&) override {
        throw EInvalidOperation("Cannot insert into a grid's row or column");
    }
    void Delete(int) override {
        throw EInvalidOperation("Cannot delete from a grid's row or column");
    }
    // Empties both the text and the object of every cell in the line.
    void Clear() override {
        for (int i = 0; i < Count(); ++i) {
            Put(i, "");
            PutObject(i, nullptr);
        }
    }

private:
    TStringGrid* grid_;
    int index_;
    bool column_;
};

} // namespace

// Registered with no properties of their own.
STEWARD_REGISTER_CLASS(TDrawGrid, [](auto&) {});
STEWARD_REGISTER_CLASS(TStringGrid, [](auto&) {});

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::~TStringGrid() = default;

// A cell with no item reads as empty.
std::string TStringGrid::GetCellText(int col, int row) const {
    const QTableWidgetItem* item = Table()->item(row, col);
    return item ? S(item->text()) : std::string();
}

// Indexes outside the grid throw. Writing empty text to a cell with no item creates none.
void TStringGrid::SetCellText(int col, int row, const std::string& text) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidOperation("Grid index out of range");
    QTableWidgetItem* item = Table()->item(row, col);
    if (!item) {
        if (text.empty())
            return;
        item = new QTableWidgetItem;
        Table()->setItem(row, col, item);
    }
    item->setText(Q(text));
}

// The text is set without raising OnSetEditText.
void TStringGrid::SetCells(int col, int row, const std::string& text) {
    SetCellText(col, row, text);
    // An editor open on the cell shows the new text.
    if (col == Col() && row == Row() && EditorMode())
        Table()->itemDelegate()->setEditorData(InplaceEditor(), Table()->model()->index(row, col));
}

// The text is stored first, so an OnSetEditText handler that reads Cells sees the new value.
void TStringGrid::SetEditText(int col, int row, const std::string& value) {
    SetCellText(col, row, value);
    TDrawGrid::SetEditText(col, row, value);
}

// The pointer is stored as void*; nothing here deletes the object.
TObject* TStringGrid::Objects(int col, int row) const {
    const QTableWidgetItem* item = Table()->item(row, col);
    return item ? static_cast<TObject*>(item->data(kObjectRole).value<void*>()) : nullptr;
}

// Indexes outside the grid throw. Writing null to a cell with no item creates none.
void TStringGrid::SetObjects(int col, int row, TObject* obj) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidOperation("Grid index out of range");
    QTableWidgetItem* item = Table()->item(row, col);
    if (!item) {
        if (!obj)
            return;
        item = new QTableWidgetItem;
        Table()->setItem(row, col, item);
    }
    item->setData(kObjectRole, QVariant::fromValue(static_cast<void*>(obj)));
}

// Each list is made on first request and cached, so the same pointer is returned each time; the
// grid owns it. Example: Cols(3) on an empty cache grows it to 4 entries and fills only entry 3.
TStrings* TStringGrid::Cols(int col) {
    if (col < 0 || col >= ColCount())
        throw EInvalidOperation("Grid index out of range");
    if (colLists_.size() <= static_cast<size_t>(col))
        colLists_.resize(static_cast<size_t>(col) + 1);
    auto& list = colLists_[static_cast<size_t>(col)];
    if (!list)
        list = std::make_unique<TGridLineStrings>(this, col, true);
    return list.get();
}

// Works like Cols, but for rows.
TStrings* TStringGrid::Rows(int row) {
    if (row < 0 || row >= RowCount())
        throw EInvalidOperation("Grid index out of range");
    if (rowLists_.size() <= static_cast<size_t>(row))
        rowLists_.resize(static_cast<size_t>(row) + 1);
    auto& list = rowLists_[static_cast<size_t>(row)];
    if (!list)
        list = std::make_unique<TGridLineStrings>(this, row, false);
    return list.get();
}
