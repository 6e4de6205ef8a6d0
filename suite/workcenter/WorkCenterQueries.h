// The fixed table of named queries the service object answers: each one is keyed by table
// and query code and names its columns, keys, search columns and data-scope column. Table
// and column names come only from this table; client values are always bound parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TQueryColumn {
    std::string_view sql; // a column or a fixed expression of this table
    std::string_view chs; // headers of the lookup window
    std::string_view cht;
    std::string_view eng;
    bool amount = false; // shown right-aligned
};

struct TNamedQuery {
    std::string_view table;
    std::string_view code;
    std::vector<TQueryColumn> columns;           // the row CheckValue and QueryData answer
    std::vector<std::string_view> keys;          // compared with the key array, in order
    std::vector<TQueryColumn> lookupColumns;     // the lookup window's row (empty: columns)
    std::vector<std::string_view> lookupKeys;    // the lookup window's extra keys (empty: keys)
    std::string_view fixedWhere;                 // a constant condition, or empty
    std::vector<std::string_view> searchColumns; // searched while the user types
    std::string_view orderBy;
    std::string_view scopeColumn; // department column limited by a "DEPT" data scope
};

// A data scope as the report forms pass it: prefix, count and items separated by char 3.
struct TDataScope {
    std::string prefix;
    std::vector<std::string> items;
    // Only a "DEPT" scope with items limits anything.
    bool Limits() const;
};
TDataScope ParseDataScope(std::string_view text);

// Finds a query by table (any case) and code; nullptr when there is none.
const TNamedQuery* FindNamedQuery(std::string_view table, std::string_view code);
const std::vector<TNamedQuery>& NamedQueries();

// A statement built from a named query and the texts to bind to it, in order.
struct TBuiltQuery {
    std::string sql;
    std::vector<std::string> binds;
};

enum class TKeyMatch {
    Exact,     // every key column equals its key value (a missing value compares as '')
    SkipEmpty, // empty key values do not filter
};

// SELECT of the columns (or the lookup columns) with the keys, the scope, and, when search
// is not empty, a condition that any search column contains it (LIKE with escaping).
// limit <= 0 means no limit.
TBuiltQuery BuildNamedSelect(const TNamedQuery& query, bool lookup,
                             const std::vector<std::string>& keyValues, TKeyMatch match,
                             const TDataScope& scope, std::string_view search, std::int64_t limit);
// The columns of the lookup window (lookup) or of CheckValue and QueryData.
const std::vector<TQueryColumn>& QueryColumns(const TNamedQuery& query, bool lookup);
// The header of each column in a language ("CHS", "CHT", "ENG").
std::vector<std::string> ColumnHeaders(const TNamedQuery& query, bool lookup,
                                       std::string_view language);
