/*
 * Keeps a provider's rows in memory and serves them one at a time through a cursor. Load fetches a
 * [fields, rows] packet through the connection's AppServer. ApplyOrder then builds order_, a list
 * of row numbers sorted on the active index fields, while rows_ stays in provider order. position_
 * indexes order_, so navigation, FindKey and Locate all move in index order. TField reads through
 * CurrentValue, which returns the edit buffer while editing and the current row otherwise. Edit
 * copies a row, and Post sends old and new row through AS_ApplyUpdates, then re-sorts and follows
 * that row; the navigation and search methods call Cancel first, so moving drops unposted edits.
 */
#include "ClientDataSet.h"

#include "Dispatch.h"
#include "SocketConnection.h"

#include <algorithm>

namespace {

// Member names on the server object, called through Server().Call by Load and Post.
constexpr const char* kGetRecords = "AS_GetRecords";
constexpr const char* kApplyUpdates = "AS_ApplyUpdates";

// Splits on ';', strips only space characters from each end and drops empty names, so " A ; ;B"
// gives {"A", "B"} and "" gives an empty list, which callers treat as no index.
std::vector<std::string> SplitFieldNames(std::string_view fields) {
    std::vector<std::string> names;
    while (!fields.empty()) {
        const std::size_t end = fields.find(';');
        std::string_view name = fields.substr(0, end);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            names.emplace_back(name);
        }
        if (end == std::string_view::npos) {
            break;
        }
        // end + 1 skips the separator; a trailing ';' leaves an empty view that ends the loop.
        fields.remove_prefix(end + 1);
    }
    return names;
}

// Rows are ordered with the variant comparison; values that do not compare (arrays) sort
// after those that do, so a strange provider value cannot break the ordering.
int CompareValues(const Variant& a, const Variant& b) {
    try {
        return VarCompare(a, b);
    } catch (const EVariantError&) {
        // An array against a non-array gives 1 (array after); two arrays, or two non-arrays that
        // still fail, give 0 and count as equal.
        return static_cast<int>(VarIsArray(a)) - static_cast<int>(VarIsArray(b));
    }
}

// Requires exactly one dimension, so a scalar or a two-dimensional array raises EDatabaseError
// worded with `what`.
std::vector<Variant> ArrayElements(const Variant& value, std::string_view what) {
    if (VarArrayDimCount(value) != 1) {
        throw EDatabaseError(std::string(what) + " is not a one-dimensional array");
    }
    return value.ArrayData()->Elements();
}

} // namespace

// ---- TField ---------------------------------------------------------------------------------

Variant TField::Value() const {
    // Reads through the owner on every call, so a field follows the cursor and sees the edit
    // buffer while editing; with no row it raises via RequireRow.
    return owner_->CurrentValue(index_);
}

int TField::AsInteger() const {
    const Variant value = Value();
    // A null value reads as 0 instead of being converted.
    return VarIsNull(value) ? 0 : value.AsInteger();
}

bool TField::IsNull() const {
    const Variant value = Value();
    // An empty variant counts as null as well.
    return VarIsNull(value) || VarIsEmpty(value);
}

void TField::SetValue(const Variant& value) {
    if (owner_->State() != TDataSetState::dsEdit) {
        throw EDatabaseError("Field '" + name_ + "' can only be changed in edit state");
    }
    // Writes only the edit buffer; rows_ is untouched until Post succeeds.
    owner_->editBuffer_[index_] = value.Deref();
}

// ---- TClientDataSet -------------------------------------------------------------------------

TClientDataSet::TClientDataSet() = default;
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::RequireActive(std::string_view operation) const {
    if (!Active()) {
        throw EDatabaseError("Cannot " + std::string(operation) + " on a closed data set (" +
                             (providerName_.empty() ? std::string("no provider") : providerName_) +
                             ")");
    }
}

void TClientDataSet::RequireRow(std::string_view operation) const {
    RequireActive(operation);
    if (order_.empty()) {
        throw EDatabaseError("Cannot " + std::string(operation) + ": the data set " +
                             providerName_ + " has no rows");
    }
}

// Both Load and Post reach the provider through here, so a missing connection or provider name
// fails before any call.
Variant TClientDataSet::Server() const {
    if (!connection_) {
        throw EDatabaseError("The data set " + providerName_ + " has no remote server");
    }
    if (providerName_.empty()) {
        throw EDatabaseError("The data set has no provider name");
    }
    return connection_->AppServer();
}

void TClientDataSet::Load() {
    const Variant packet = Server().Call(kGetRecords, {Variant(providerName_)});
    const std::string what = "The rows of provider " + providerName_;
    // The packet must be a one-dimensional array of exactly two parts.
    const std::vector<Variant> parts = ArrayElements(packet, what);
    if (parts.size() != 2) {
        throw EDatabaseError(what + " are not a [fields, rows] pair");
    }
    std::vector<std::unique_ptr<TField>> fields;
    for (const Variant& name : ArrayElements(parts[0], what + ": the field list")) {
        // fields.size() before the push is the new field's position, so indexes run 0, 1, 2 in
        // packet order.
        fields.push_back(std::make_unique<TField>(*this, VarToStr(name), fields.size()));
    }
    std::vector<Row> rows;
    // An empty rows part means no rows rather than an error.
    const std::vector<Variant> packedRows =
        VarIsEmpty(parts[1]) ? std::vector<Variant>() : ArrayElements(parts[1], what);
    rows.reserve(packedRows.size());
    for (const Variant& packed : packedRows) {
        Row row = ArrayElements(packed, what + ": a row");
        // Each row needs one value per field: with 3 fields, a 2-value row fails the whole load.
        if (row.size() != fields.size()) {
            throw EDatabaseError(what + ": a row has " + std::to_string(row.size()) +
                                 " values for " + std::to_string(fields.size()) + " fields");
        }
        rows.push_back(std::move(row));
    }
    // Assigned only after every check passed, so a failing Load keeps the previous fields and
    // rows. Replacing fields_ destroys the old TField objects, so references from Fields or
    // FieldByName taken before a reload must not be used.
    fields_ = std::move(fields);
    rows_ = std::move(rows);
}

void TClientDataSet::Open() {
    if (Active()) {
        return;
    }
    // Load runs before state_ changes, so a failure leaves the set closed; state_ must be set
    // before ApplyOrder, which skips sorting while inactive.
    Load();
    state_ = TDataSetState::dsBrowse;
    ApplyOrder();
    First();
}

void TClientDataSet::Close() noexcept {
    // Provider, connection, named indexes and indexFields_ survive Close, so reopening sorts on
    // the same index.
    state_ = TDataSetState::dsInactive;
    fields_.clear();
    rows_.clear();
    order_.clear();
    editBuffer_.clear();
    position_ = 0;
    eof_ = bof_ = true;
}

void TClientDataSet::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

void TClientDataSet::Refresh() {
    RequireActive("refresh");
    // Any edit is dropped first so the key below is read from the row, not from the edit buffer.
    Cancel();
    std::vector<Variant> key;
    const std::vector<std::size_t> keyFields = FieldIndexes(indexFields_);
    // A key is kept only when there is a row and an index to find it by.
    const bool hadRow = !order_.empty() && !keyFields.empty();
    if (hadRow) {
        for (const std::size_t field : keyFields) {
            key.push_back(CurrentValue(field));
        }
    }
    const std::size_t oldPosition = position_;
    Load();
    ApplyOrder();
    if (hadRow && FindKey(key)) {
        return;
    }
    First();
    // Without an index the cursor keeps its position number: at position 4, a reload with 6 rows
    // stays on position 4 and one with 3 rows stays on the first row.
    if (!hadRow && oldPosition < order_.size()) {
        MoveToRow(order_[oldPosition]);
    }
}

int TClientDataSet::RecordCount() const {
    return Active() ? static_cast<int>(rows_.size()) : 0;
}

TField& TClientDataSet::Fields(int index) {
    // Zero-based; a closed set has no fields, so any index fails.
    if (index < 0 || index >= FieldCount()) {
        throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
    }
    return *fields_[static_cast<std::size_t>(index)];
}

TField* TClientDataSet::FindField(std::string_view name) {
    // Matching is ASCII case-insensitive and the first matching field wins.
    const std::string key = LowerAscii(name);
    for (const auto& field : fields_) {
        if (LowerAscii(field->FieldName()) == key) {
            return field.get();
        }
    }
    return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) {
    if (TField* field = FindField(name)) {
        return *field;
    }
    throw EDatabaseError("Field '" + std::string(name) + "' not found in " + providerName_);
}

Variant& TClientDataSet::CurrentValue(std::size_t field) {
    // While editing, the buffer is returned without a row check; otherwise the row at
    // order_[position_].
    if (state_ == TDataSetState::dsEdit) {
        return editBuffer_[field];
    }
    RequireRow("read a field");
    return rows_[order_[position_]][field];
}

const Variant& TClientDataSet::CurrentValue(std::size_t field) const {
    // Forwards to the non-const overload, which changes nothing.
    return const_cast<TClientDataSet*>(this)->CurrentValue(field);
}

// ---- Navigation -------------------------------------------------------------------------------

void TClientDataSet::First() {
    RequireActive("move");
    // Every move calls Cancel, discarding unposted field writes.
    Cancel();
    position_ = 0;
    bof_ = true;
    eof_ = order_.empty();
}

void TClientDataSet::Last() {
    RequireActive("move");
    Cancel();
    // Eof reads true right after Last even with rows; Bof only when empty.
    position_ = order_.empty() ? 0 : order_.size() - 1;
    eof_ = true;
    bof_ = order_.empty();
}

void TClientDataSet::Next() {
    RequireActive("move");
    Cancel();
    bof_ = false;
    // At the last row the cursor stays put and only eof_ is set: with 3 rows, Next from position 2
    // sets Eof.
    if (position_ + 1 < order_.size()) {
        ++position_;
    } else {
        eof_ = true;
    }
}

void TClientDataSet::Prior() {
    RequireActive("move");
    Cancel();
    eof_ = false;
    if (position_ > 0) {
        --position_;
    } else {
        bof_ = true;
    }
}

int TClientDataSet::RecNo() const {
    return order_.empty() ? 0 : static_cast<int>(position_) + 1;
}

// Takes a row number in rows_, not a position; a row absent from order_ leaves the cursor
// unchanged.
void TClientDataSet::MoveToRow(std::size_t row) {
    const auto at = std::find(order_.begin(), order_.end(), row);
    if (at == order_.end()) {
        return;
    }
    position_ = static_cast<std::size_t>(at - order_.begin());
    eof_ = bof_ = false;
}

// ---- Indexes ----------------------------------------------------------------------------------

std::vector<std::size_t> TClientDataSet::FieldIndexes(std::string_view fields) const {
    std::vector<std::size_t> indexes;
    for (const std::string& name : SplitFieldNames(fields)) {
        TField* field = const_cast<TClientDataSet*>(this)->FindField(name);
        // An unknown name raises; an empty list gives no indexes.
        if (!field) {
            throw EDatabaseError("Field '" + name + "' not found in " + providerName_);
        }
        indexes.push_back(field->Index());
    }
    return indexes;
}

void TClientDataSet::ApplyOrder() {
    // Starts from provider order so an unsorted set reads rows as loaded.
    order_.resize(rows_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        order_[i] = i;
    }
    if (!Active() || indexFields_.empty()) {
        return;
    }
    const std::vector<std::size_t> keys = FieldIndexes(indexFields_);
    // stable_sort keeps provider order among equal keys; with index "A;B" rows compare on A and
    // ties on B.
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        for (const std::size_t field : keys) {
            const int order = CompareValues(rows_[a][field], rows_[b][field]);
            if (order != 0) {
                return order < 0;
            }
        }
        return false;
    });
}

void TClientDataSet::AddIndex(std::string name, std::string fields) {
    // Names are lower-cased so lookups ignore case; redefining the active index does not re-sort
    // until it is selected again.
    indexes_[LowerAscii(name)] = std::move(fields);
}

void TClientDataSet::SetIndexName(std::string name) {
    if (name.empty()) {
        SetIndexFieldNames("");
        return;
    }
    const auto found = indexes_.find(LowerAscii(name));
    if (found == indexes_.end()) {
        throw EDatabaseError("Index '" + name + "' not found");
    }
    // SetIndexFieldNames clears indexName_, so the name must be stored after it.
    SetIndexFieldNames(found->second);
    indexName_ = std::move(name);
}

void TClientDataSet::SetIndexFieldNames(std::string fields) {
    Cancel();
    // The row number is taken before re-sorting so the cursor stays on the same row afterwards.
    const std::size_t row = order_.empty() ? 0 : order_[position_];
    const bool hadRow = !order_.empty();
    if (Active()) {
        // While closed the fields are not checked until Open sorts.
        FieldIndexes(fields); // unknown fields fail before anything changes
    }
    indexFields_ = std::move(fields);
    indexName_.clear();
    ApplyOrder();
    if (hadRow) {
        MoveToRow(row);
    }
}

bool TClientDataSet::KeyMatches(const Row& row, const std::vector<std::size_t>& fields,
                                const std::vector<Variant>& values) const {
    // Compares only the listed fields; values must hold at least as many entries.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (CompareValues(row[fields[i]], values[i]) != 0) {
            return false;
        }
    }
    return true;
}

bool TClientDataSet::FindKey(const std::vector<Variant>& values) {
    RequireActive("find a key");
    const std::vector<std::size_t> keys = FieldIndexes(indexFields_);
    if (keys.empty()) {
        throw EDatabaseError("FindKey needs an index on " + providerName_);
    }
    if (values.size() > keys.size()) {
        throw EDatabaseError("FindKey with " + std::to_string(values.size()) +
                             " values on an index of " + std::to_string(keys.size()) + " fields");
    }
    // A shorter key matches on a prefix of the index: on "A;B;C" two values compare A and B only.
    const std::vector<std::size_t> used(keys.begin(),
                                        keys.begin() + static_cast<std::ptrdiff_t>(values.size()));
    // Rows are sorted on the index: binary search for the first row not below the key.
    const auto first = std::lower_bound(
        order_.begin(), order_.end(), values, [&](std::size_t row, const auto& key) {
            for (std::size_t i = 0; i < used.size(); ++i) {
                const int order = CompareValues(rows_[row][used[i]], key[i]);
                if (order != 0) {
                    return order < 0;
                }
            }
            return false;
        });
    // lower_bound only finds the first row not below the key, so equality is checked before
    // moving.
    if (first == order_.end() || !KeyMatches(rows_[*first], used, values)) {
        return false;
    }
    // Cancel happens only on success, so a failed FindKey keeps edit state.
    Cancel();
    MoveToRow(*first);
    return true;
}

bool TClientDataSet::Locate(std::string_view keyFields, const Variant& keyValues) {
    RequireActive("locate");
    const std::vector<std::size_t> fields = FieldIndexes(keyFields);
    if (fields.empty()) {
        throw EDatabaseError("Locate without key fields");
    }
    std::vector<Variant> values;
    // A single field takes a plain value; otherwise an array with one element per field.
    if (fields.size() == 1 && !VarIsArray(keyValues)) {
        values.push_back(keyValues.Deref());
    } else {
        values = ArrayElements(keyValues.Deref(), "The key values of Locate");
    }
    if (values.size() != fields.size()) {
        throw EDatabaseError("Locate with " + std::to_string(values.size()) + " values for " +
                             std::to_string(fields.size()) + " fields");
    }
    // Only the exact index fields in the same order use the binary search.
    if (fields == FieldIndexes(indexFields_)) {
        return FindKey(values);
    }
    // The scan runs in index order, so "first" means first in the current order.
    for (const std::size_t row : order_) {
        if (KeyMatches(rows_[row], fields, values)) {
            Cancel();
            MoveToRow(row);
            return true;
        }
    }
    return false;
}

// ---- Editing ----------------------------------------------------------------------------------

void TClientDataSet::Edit() {
    // Calling Edit again keeps the buffer and its writes.
    if (state_ == TDataSetState::dsEdit) {
        return;
    }
    RequireRow("edit");
    editBuffer_ = rows_[order_[position_]];
    state_ = TDataSetState::dsEdit;
}

void TClientDataSet::Post() {
    // Outside edit state Post does nothing beyond requiring an open set.
    if (state_ != TDataSetState::dsEdit) {
        RequireActive("post");
        return;
    }
    const std::size_t row = order_[position_];
    // One change, sent as [old row, new row] in a one-element array.
    const Variant change = VarArrayOf({VarArrayOf(rows_[row]), VarArrayOf(editBuffer_)});
    const Variant reply =
        Server().Call(kApplyUpdates, {Variant(providerName_), VarArrayOf({change})});
    const std::string reason = VarToStr(reply);
    // A non-empty reply is the refusal reason; state and buffer stay as they were so the user can
    // retry or Cancel.
    if (!reason.empty()) {
        throw EDatabaseError("Provider " + providerName_ + " refused the change: " + reason);
    }
    rows_[row] = std::move(editBuffer_);
    editBuffer_.clear();
    state_ = TDataSetState::dsBrowse;
    // The changed values may move the row in index order, so it is re-sorted and then followed.
    ApplyOrder();
    MoveToRow(row);
}

void TClientDataSet::Cancel() noexcept {
    if (state_ == TDataSetState::dsEdit) {
        state_ = TDataSetState::dsBrowse;
        editBuffer_.clear();
    }
}
