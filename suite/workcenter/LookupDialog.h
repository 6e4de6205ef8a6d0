// The lookup window of the service object: rows of one named query, searched as the user
// types, fetched page by page as the table scrolls so that large tables open at once.
#pragma once

#include "CompanyDb.h"
#include "Forms.h"
#include "Variant.h"
#include "WorkCenterQueries.h"

#include <QAbstractTableModel>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableView;
class TEdit;
class TLabel;
class TButton;
class TPanel;

// Rows of a named query. The statement stays open between pages, so each page continues
// where the last one stopped instead of counting past earlier rows.
class TLookupModel : public QAbstractTableModel {
public:
    static constexpr int kPageRows = 200;

    TLookupModel(const std::filesystem::path& dbFile, const TNamedQuery& query,
                 std::vector<std::string> keys, TDataScope scope, std::vector<std::string> headers);
    ~TLookupModel() override;

    // Starts over with rows whose search columns contain text (all rows when empty).
    void SetSearch(const std::string& text);
    const std::vector<std::string>& Row(int row) const {
        return rows_.at(static_cast<std::size_t>(row));
    }
    int FetchedRows() const { return static_cast<int>(rows_.size()); }
    bool AllFetched() const { return !statement_; }
    // Why the rows ended early; empty when they did not.
    const std::string& Error() const { return error_; }
    sqlite3* Connection() const { return db_.Handle(); }
    // Called after every fetch, whether it brought rows, ended them or failed.
    void SetFetchHandler(std::function<void()> handler) { fetched_ = std::move(handler); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    TCompanyDb db_;
    const TNamedQuery& query_;
    std::vector<std::string> keys_;
    TDataScope scope_;
    std::vector<std::string> headers_;
    std::unique_ptr<TDbStatement> statement_;
    std::vector<std::vector<std::string>> rows_;
    std::string error_;
    std::function<void()> fetched_;
};

// A windowed control around the table view.
class TLookupGrid : public TWinControl {
public:
    explicit TLookupGrid(TComponent* owner);
    QTableView* View() const;
};

struct TLookupRequest {
    const TNamedQuery* query = nullptr;
    std::filesystem::path dbFile;
    std::vector<std::string> keys;
    bool multiSelect = false;
    std::string initialText;
    TDataScope scope;
    std::string language = "ENG";
};

class TfrmF2Lookup : public TForm {
public:
    TfrmF2Lookup(TComponent* owner, const TLookupRequest& request);

    TEdit* SearchEdit() const { return edSearch_; }
    TLookupGrid* Grid() const { return grid_; }
    TLookupModel* Model() const { return model_.get(); }
    TButton* OkButton() const { return btnOk_; }
    TLabel* StatusLabel() const { return lblStatus_; }
    bool MultiSelect() const { return multi_; }
    // Selects the given rows (fetching as far as needed) and makes the first current.
    void SelectRows(const std::vector<int>& rows);
    // The chosen rows in table order: the selection, else the current row.
    std::vector<std::vector<std::string>> ChosenRows() const;

private:
    void Search();
    void UpdateStatus();
    void SearchKeyDown(TObject* sender, WORD& key, TShiftState shift);

    std::unique_ptr<TLookupModel> model_;
    std::string language_;
    bool multi_ = false;
    TPanel* pnlTop_ = nullptr;
    TPanel* pnlBottom_ = nullptr;
    TLabel* lblSearch_ = nullptr;
    TEdit* edSearch_ = nullptr;
    TLookupGrid* grid_ = nullptr;
    TLabel* lblStatus_ = nullptr;
    TButton* btnOk_ = nullptr;
    TButton* btnCancel_ = nullptr;
};

// Shows the lookup window modally: the chosen rows (array of arrays of texts), or empty
// when the user cancelled or chose nothing.
Variant RunLookupDialog(const TLookupRequest& request);
