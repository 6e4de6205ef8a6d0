// A client data set: the rows of a server provider held in memory, read and written through
// the connection's AppServer (remote or in-process alike). Navigation, look-up on named
// indexes, edit and post, refresh.
//
// The provider contract (docs/protocol.md), members of the server object:
//   AS_GetRecords(providerName)            -> [field names (array of texts), rows (array of
//                                              arrays, one value per field)]
//   AS_ApplyUpdates(providerName, changes) -> "" when applied, else the reason; changes is an
//                                             array of [old row, new row] pairs
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSocketConnection;
class TClientDataSet;

// A data set that is not open, a field that does not exist, an update the provider refused.
STEWARD_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

// One column, read and written at the data set's current row.
class TField {
public:
    TField(TClientDataSet& owner, std::string name, std::size_t index)
        : owner_(&owner), name_(std::move(name)), index_(index) {}

    const std::string& FieldName() const noexcept { return name_; }
    std::size_t Index() const noexcept { return index_; }

    Variant Value() const;
    std::string AsString() const { return VarToStr(Value()); }
    int AsInteger() const;
    bool IsNull() const;
    // Only in edit state.
    void SetValue(const Variant& value);
    void SetAsString(const std::string& text) { SetValue(Variant(text)); }

private:
    TClientDataSet* owner_;
    std::string name_;
    std::size_t index_;
};

class TClientDataSet {
public:
    TClientDataSet();
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const std::string& ProviderName() const noexcept { return providerName_; }
    void SetProviderName(std::string name) { providerName_ = std::move(name); }
    TSocketConnection* RemoteServer() const noexcept { return connection_; }
    void SetRemoteServer(TSocketConnection* connection) { connection_ = connection; }

    // Open fetches the provider's rows (AS_GetRecords) and moves to the first one.
    void Open();
    void Close() noexcept;
    bool Active() const noexcept { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active);
    TDataSetState State() const noexcept { return state_; }
    // Fetches the rows again, staying on the row with the same index key when it still exists.
    void Refresh();

    int RecordCount() const;
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index);
    TField* FindField(std::string_view name);
    // Raises EDatabaseError naming the field when there is none.
    TField& FieldByName(std::string_view name);

    // Navigation in the order of the active index (the provider's order without one).
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const noexcept { return eof_; }
    bool Bof() const noexcept { return bof_; }
    int RecNo() const; // 1-based position, 0 when empty

    // Named indexes over ";"-separated field names ("NCONDITION;CREATOR;PROGRAMME").
    void AddIndex(std::string name, std::string fields);
    void SetIndexName(std::string name);
    const std::string& IndexName() const noexcept { return indexName_; }
    // An unnamed index on these fields ("" removes the ordering).
    void SetIndexFieldNames(std::string fields);
    // Moves to the row whose active-index fields equal values (one per index field); false
    // and no move when there is none.
    bool FindKey(const std::vector<Variant>& values);
    // Moves to the first row whose fields (";"-separated) equal values: one value for one
    // field, else an array with one element per field. Uses the active index when it is on
    // exactly those fields.
    bool Locate(std::string_view keyFields, const Variant& keyValues);

    // Edit copies the current row; field writes change the copy; Post sends old and new row
    // to the provider (AS_ApplyUpdates) and keeps the change once it is applied; Cancel
    // drops it. A refused Post raises EDatabaseError and stays in edit state.
    void Edit();
    void Post();
    void Cancel() noexcept;

private:
    friend class TField;
    using Row = std::vector<Variant>;

    Variant& CurrentValue(std::size_t field);
    const Variant& CurrentValue(std::size_t field) const;
    void RequireActive(std::string_view operation) const;
    void RequireRow(std::string_view operation) const;
    Variant Server() const;
    void Load();
    void ApplyOrder();
    std::vector<std::size_t> FieldIndexes(std::string_view fields) const;
    void MoveToRow(std::size_t row);
    bool KeyMatches(const Row& row, const std::vector<std::size_t>& fields,
                    const std::vector<Variant>& values) const;

    std::string providerName_;
    TSocketConnection* connection_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<Row> rows_;
    std::vector<std::size_t> order_; // row numbers in index order
    std::size_t position_ = 0;       // into order_
    bool eof_ = true;
    bool bof_ = true;
    Row editBuffer_;
    std::map<std::string, std::string> indexes_; // name -> fields
    std::string indexName_;
    std::string indexFields_; // fields of the active index, "" for none
};
