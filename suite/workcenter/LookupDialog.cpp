/*
 * A lookup dialog that runs a named query against a company database opened read-only and lets the
 * user pick one or more rows. TLookupModel owns the open statement and pulls rows from it in pages
 * through Qt's canFetchMore/fetchMore, so a large table is read only as far as the view asks. Each
 * new search text rebuilds the statement and resets the model. TfrmF2Lookup builds the window in
 * code, reruns the search on every change in the search box, moves through the grid from the
 * keyboard and refreshes its status after each page through the model's fetch handler.
 * RunLookupDialog shows it modally and returns the chosen rows as a Variant array of Variant
 * arrays, or Empty.
 */
#include "LookupDialog.h"

#include "ExtCtrls.h"
#include "StdCtrls.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace {

constexpr int kFormWidth = 680;
constexpr int kFormHeight = 440;
constexpr int kTopHeight = 34;
constexpr int kBottomHeight = 40;
constexpr int kRowHeight = 20;
// Caps how many rows resizeColumnsToContents measures when it sizes the columns.
constexpr int kWidthSampleRows = 40;

// Texts for one language; "%1" in shown is replaced with the count of fetched rows.
struct LookupTexts {
    const char* caption;
    const char* search;
    const char* ok;
    const char* cancel;
    const char* shown;
    const char* more;
};

const LookupTexts& Texts(const std::string& language) {
    static const LookupTexts chs{"资料查询", "查找:",        "确定",
                                 "取消",     "已显示 %1 笔", "(滚动以载入更多)"};
    static const LookupTexts cht{"資料查詢", "尋找:",        "確定",
                                 "取消",     "已顯示 %1 筆", "(捲動以載入更多)"};
    static const LookupTexts eng{"Lookup", "Find:",         "OK",
                                 "Cancel", "%1 rows shown", "(scroll for more)"};
    // Any language other than CHS and CHT falls back to English.
    return language == "CHS" ? chs : language == "CHT" ? cht : eng;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Model

TLookupModel::TLookupModel(const std::filesystem::path& dbFile, const TNamedQuery& query,
                           std::vector<std::string> keys, TDataScope scope,
                           std::vector<std::string> headers)
    : db_(dbFile, TCompanyDb::Mode::ReadOnly), query_(query), keys_(std::move(keys)),
      scope_(std::move(scope)), headers_(std::move(headers)) {
    // An empty search prepares the first statement, so the model can be fetched from as soon as it
    // exists.
    SetSearch("");
}

TLookupModel::~TLookupModel() = default;

void TLookupModel::SetSearch(const std::string& text) {
    // The statement is dropped before the new one is made, so only one read is open at a time; the
    // old rows and any old error go with it inside the reset.
    beginResetModel();
    statement_.reset();
    rows_.clear();
    error_.clear();
    const TBuiltQuery built =
        BuildNamedSelect(query_, true, keys_, TKeyMatch::SkipEmpty, scope_, text, 0);
    statement_ = std::make_unique<TDbStatement>(db_.Handle(), built.sql);
    for (std::size_t i = 0; i < built.binds.size(); ++i) {
        // Parameter indexes start at 1, so binds[0] goes to parameter 1 and binds[1] to parameter
        // 2.
        statement_->Bind(static_cast<int>(i + 1), built.binds[i]);
    }
    endResetModel();
}

int TLookupModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TLookupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant TLookupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        // Alignment follows the query's column definitions: amount columns are right-aligned, and
        // any column past the definitions is left-aligned.
        const auto& columns = QueryColumns(query_, true);
        const auto column = static_cast<std::size_t>(index.column());
        const bool amount = column < columns.size() && columns[column].amount;
        return QVariant::fromValue(Qt::AlignVCenter | (amount ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    // A row shorter than the header list shows empty cells in the missing columns.
    return column < row.size() ? QString::fromStdString(row[column]) : QString();
}

QVariant TLookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // The vertical header numbers the rows from 1.
        return section + 1;
    }
    return section >= 0 && section < static_cast<int>(headers_.size())
               ? QString::fromStdString(headers_[static_cast<std::size_t>(section)])
               : QString();
}

bool TLookupModel::canFetchMore(const QModelIndex& parent) const {
    // More can be fetched only while a statement is open; it is dropped when it is exhausted or
    // fails, and that ends fetching.
    return !parent.isValid() && statement_ != nullptr;
}

void TLookupModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !statement_) {
        return;
    }
    std::vector<std::vector<std::string>> page;
    const int columns = statement_->ColumnCount();
    // Qt calls this from its layout code, where an exception must not arrive: a failed
    // read ends the rows and is kept for the window to show.
    try {
        // Reads at most kPageRows rows per call, each cell as text.
        while (static_cast<int>(page.size()) < kPageRows && statement_->Step()) {
            std::vector<std::string> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                row.push_back(statement_->Text(c));
            }
            page.push_back(std::move(row));
        }
    } catch (const Exception& e) {
        error_ = e.Message();
        statement_.reset();
    }
    // A page shorter than kPageRows means Step returned false, so the result is finished; a full
    // page keeps the statement open even if nothing follows.
    if (statement_ && static_cast<int>(page.size()) < kPageRows) {
        statement_.reset(); // exhausted: release the read as soon as possible
    }
    if (!page.empty()) {
        const int first = static_cast<int>(rows_.size());
        // The inserted range is inclusive: with 100 rows present and 37 new ones, rows 100 through
        // 136 are announced.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
        std::move(page.begin(), page.end(), std::back_inserter(rows_));
        endInsertRows();
    }
    // The handler runs after every call, even one that added nothing, so the status also shows a
    // fresh error.
    if (fetched_) {
        fetched_();
    }
}

// ---------------------------------------------------------------------------------------
// Grid

TLookupGrid::TLookupGrid(TComponent* owner) : TWinControl(owner, new QTableView) {
    QTableView* view = View();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setStretchLastSection(true);
    // Tab moves focus out of the grid instead of stepping between its cells.
    view->setTabKeyNavigation(false);
}

QTableView* TLookupGrid::View() const {
    return static_cast<QTableView*>(Widget());
}

// ---------------------------------------------------------------------------------------
// Form

TfrmF2Lookup::TfrmF2Lookup(TComponent* owner, const TLookupRequest& request)
    : TForm(owner), language_(request.language), multi_(request.multiSelect) {
    const LookupTexts& texts = Texts(language_);
    SetName("frmF2Lookup");
    SetCaption(std::string(texts.caption) + " - " + std::string(request.query->table));
    SetBounds(0, 0, kFormWidth, kFormHeight);
    SetPosition(poScreenCenter);
    SetBorderIcons({biSystemMenu, biMaximize});

    pnlTop_ = new TPanel(this);
    pnlTop_->SetName("pnlTop");
    pnlTop_->SetParent(this);
    pnlTop_->SetHeight(kTopHeight);
    pnlTop_->SetAlign(alTop);
    pnlTop_->SetCaption("");
    lblSearch_ = new TLabel(this);
    lblSearch_->SetName("lblSearch");
    lblSearch_->SetParent(pnlTop_);
    lblSearch_->SetBounds(8, 10, 48, 16);
    lblSearch_->SetCaption(texts.search);
    edSearch_ = new TEdit(this);
    edSearch_->SetName("edSearch");
    edSearch_->SetParent(pnlTop_);
    edSearch_->SetBounds(60, 6, 300, 22);
    edSearch_->SetTabOrder(0);

    pnlBottom_ = new TPanel(this);
    pnlBottom_->SetName("pnlBottom");
    pnlBottom_->SetParent(this);
    pnlBottom_->SetHeight(kBottomHeight);
    pnlBottom_->SetAlign(alBottom);
    pnlBottom_->SetCaption("");
    lblStatus_ = new TLabel(this);
    lblStatus_->SetName("lblStatus");
    lblStatus_->SetParent(pnlBottom_);
    lblStatus_->SetBounds(8, 12, 300, 16);
    btnOk_ = new TButton(this);
    btnOk_->SetName("btnOk");
    btnOk_->SetParent(pnlBottom_);
    btnOk_->SetBounds(kFormWidth - 200, 7, 80, 26);
    btnOk_->SetCaption(texts.ok);
    btnOk_->SetDefault(true);
    btnOk_->SetModalResult(mrOk);
    btnCancel_ = new TButton(this);
    btnCancel_->SetName("btnCancel");
    btnCancel_->SetParent(pnlBottom_);
    btnCancel_->SetBounds(kFormWidth - 108, 7, 80, 26);
    btnCancel_->SetCaption(texts.cancel);
    btnCancel_->SetCancel(true);
    btnCancel_->SetModalResult(mrCancel);

    grid_ = new TLookupGrid(this);
    grid_->SetName("grdLookup");
    grid_->SetParent(this);
    grid_->SetAlign(alClient);
    grid_->SetTabOrder(1);

    // The model is owned by the form and outlives no part of it; its headers come in the dialog's
    // language.
    model_ =
        std::make_unique<TLookupModel>(request.dbFile, *request.query, request.keys, request.scope,
                                       ColumnHeaders(*request.query, true, language_));
    QTableView* view = grid_->View();
    view->setModel(model_.get());
    view->setSelectionMode(multi_ ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
    // A double-click accepts the dialog just as OK does.
    QObject::connect(view, &QTableView::doubleClicked, view,
                     [this](const QModelIndex&) { SetModalResult(mrOk); });
    // The status line refreshes each time the view pulls in another page.
    model_->SetFetchHandler([this] { UpdateStatus(); });

    // The text is set before OnChange is assigned, so it does not trigger a search; Search then
    // runs exactly once here.
    edSearch_->SetText(request.initialText);
    Search();
    // Widths from the first rows only: enough to read codes and names, and quick.
    view->horizontalHeader()->setResizeContentsPrecision(kWidthSampleRows);
    view->resizeColumnsToContents();
    edSearch_->OnChange = [this](TObject*) { Search(); };
    edSearch_->OnKeyDown = TKeyEvent(this, &TfrmF2Lookup::SearchKeyDown);
    SetActiveControl(edSearch_);
}

void TfrmF2Lookup::Search() {
    // The first page is fetched at once, so rows and a current row appear without waiting for the
    // view to ask.
    model_->SetSearch(edSearch_->Text());
    if (model_->canFetchMore(QModelIndex())) {
        model_->fetchMore(QModelIndex());
    }
    QTableView* view = grid_->View();
    if (model_->rowCount() > 0) {
        // Making the first row current lets Enter pick it straight away.
        view->setCurrentIndex(model_->index(0, 0));
    }
    UpdateStatus();
}

void TfrmF2Lookup::UpdateStatus() {
    const LookupTexts& texts = Texts(language_);
    // A read error replaces the row count in the status.
    if (!model_->Error().empty()) {
        lblStatus_->SetCaption(model_->Error());
        return;
    }
    QString status = QString::fromUtf8(texts.shown).arg(model_->FetchedRows());
    // The scrolling hint appears only while rows remain unread.
    if (!model_->AllFetched()) {
        status += ' ';
        status += QString::fromUtf8(texts.more);
    }
    lblStatus_->SetCaption(status.toStdString());
}

// Up and down in the search box move through the rows, so the keyboard never has to leave
// the box to pick a row; Enter then takes the current one through the default button.
void TfrmF2Lookup::SearchKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != VK_DOWN && key != VK_UP) {
        return;
    }
    QTableView* view = grid_->View();
    const int rows = model_->rowCount();
    if (rows == 0) {
        return;
    }
    // With no current row, Down goes to row 0, and Up goes to -1, which is clamped to 0.
    int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    row = key == VK_DOWN ? row + 1 : row - 1;
    // Moving past the last loaded row pulls in the next page first, so Down keeps going through
    // the whole result.
    if (row >= rows && model_->canFetchMore(QModelIndex())) {
        model_->fetchMore(QModelIndex());
    }
    // Keeps the row in range after any fetch: Up on row 0 stays on 0, and Down on the last row of
    // a finished result stays there.
    row = std::clamp(row, 0, model_->rowCount() - 1);
    view->setCurrentIndex(model_->index(row, 0));
    view->selectionModel()->select(model_->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Setting key to 0 consumes it, so the edit's caret does not move as well.
    key = 0;
}

void TfrmF2Lookup::SelectRows(const std::vector<int>& rows) {
    QTableView* view = grid_->View();
    QItemSelectionModel* selection = view->selectionModel();
    selection->clearSelection();
    for (const int row : rows) {
        // Fetches page after page until the requested row is loaded or the result ends; a negative
        // row or one past the end is skipped.
        while (row >= model_->rowCount() && model_->canFetchMore(QModelIndex())) {
            model_->fetchMore(QModelIndex());
        }
        if (row < 0 || row >= model_->rowCount()) {
            continue;
        }
        selection->select(model_->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // In single-select mode the first valid row wins and becomes current.
        if (!multi_) {
            selection->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
            break;
        }
    }
    // The first requested row becomes current when it is valid, in multi-select mode too.
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model_->rowCount()) {
        selection->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    }
}

std::vector<std::vector<std::string>> TfrmF2Lookup::ChosenRows() const {
    QTableView* view = grid_->View();
    std::vector<int> indexes;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        indexes.push_back(index.row());
    }
    // With nothing selected the current row counts as chosen, so a row reached with the arrow keys
    // can be accepted.
    if (indexes.empty() && view->currentIndex().isValid()) {
        indexes.push_back(view->currentIndex().row());
    }
    // Sorting returns rows in grid order whatever order they were selected in; in single-select
    // mode the lowest row is returned.
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::vector<std::string>> rows;
    for (const int row : indexes) {
        rows.push_back(model_->Row(row));
        if (!multi_) {
            break;
        }
    }
    return rows;
}

Variant RunLookupDialog(const TLookupRequest& request) {
    auto* form = Create<TfrmF2Lookup>(nullptr, request);
    struct FreeForm {
        TfrmF2Lookup* form;
        // The guard frees the form on every return path, also when ShowModal or ChosenRows throws.
        ~FreeForm() { form->Free(); }
    } guard{form};
    if (form->ShowModal() != mrOk) {
        return Variant();
    }
    std::vector<Variant> rows;
    for (const auto& row : form->ChosenRows()) {
        // Each cell's text becomes one Variant, so every row is an array of strings.
        std::vector<Variant> cells(row.begin(), row.end());
        rows.push_back(VarArrayOf(std::move(cells)));
    }
    // Empty both on cancel and when OK was pressed with no row chosen.
    return rows.empty() ? Variant() : VarArrayOf(std::move(rows));
}
