// What the service object and its three sub-services share: which company database they
// answer from, the user's language, and read-only connections kept open while they live.
#pragma once

#include "CompanyDb.h"
#include "WorkCenterQueries.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Variant;

// The database named when a call names none: $STEWARD_COMPANY, else "SDTest60" (the demo
// company the stand-alone module starts with).
std::string DefaultCompanyName();
// "CHS", "CHT" or "ENG" from LC_ALL / LC_MESSAGES / LANG (zh_CN, zh_SG: CHS; zh_TW, zh_HK,
// zh_MO: CHT; anything else ENG).
std::string LanguageFromLocale();

class TWorkCenterSession {
public:
    TWorkCenterSession();

    // The named database (empty: the current one), which becomes the current one. Raises
    // EOleError when it cannot be opened.
    TCompanyDb& Company(std::string_view dbName);
    std::filesystem::path CompanyFile(std::string_view dbName);
    const std::string& CurrentDbName() const { return current_; }
    // Makes the named database current; a user already named gets this company's language.
    void SetCurrentDbName(std::string_view dbName);

    const std::string& Language() const { return language_; }
    void SetLanguage(std::string_view code);
    const std::string& UserID() const { return user_; }
    // Remembers the user and takes the user's language from the company, when known.
    void SetUser(std::string_view user);

    // Rows of a built query as texts.
    std::vector<std::vector<std::string>> Rows(std::string_view dbName, const TBuiltQuery& q);

private:
    std::string current_;
    std::string language_;
    std::string user_;
    std::map<std::string, std::unique_ptr<TCompanyDb>, std::less<>> open_;
};

// Texts of a key array (one-dimensional array, or one scalar); empty or null gives none.
std::vector<std::string> KeyTexts(const Variant& keys);
// Rows as an array of arrays of texts; no rows give an empty variant.
Variant RowsVariant(const std::vector<std::vector<std::string>>& rows);
Variant RowVariant(const std::vector<std::string>& row);
