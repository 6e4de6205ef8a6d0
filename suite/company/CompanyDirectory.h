// What other programs of the suite read from a company database: its programs (the host
// shell's program list), its users and a user's rights on a program. Each call opens the
// database read-only and closes it again.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct TCompanyProgram {
    std::string code;        // "QMER04"
    std::string name;        // simplified Chinese
    std::string nameEnglish; // English
    std::string nameTraditional;
    std::string system;  // system code, e.g. "QME"
    std::string kind;    // "R" report
    std::string library; // module library without extension, e.g. "Qmer04C"
    bool wantLog = false;
    bool directQueryBarred = false;
    int order = 0;
};

struct TCompanyUser {
    std::string code;
    std::string name;
    std::string nameEnglish;
    std::string language; // "CHS", "CHT" or "ENG"
    std::string department;
    std::string mobile;
    std::string mail;
};

// A user's rights on one program. The rights text holds six comma-separated fields (the
// fourth carries the flag letters); the data scope is a prefix ("DEPT" limits to the
// listed departments) and its items.
struct TUserRights {
    bool found = false;
    std::string rights;
    std::string text2;
    std::string text3;
    std::string scopePrefix;
    std::vector<std::string> scopeItems;
};

// Names of the companies in the data folder (CompanyDataFolder): the *.db files there, in
// name order. Files are not opened; a missing folder gives none.
std::vector<std::string> ListCompanies();
// Programs in menu order. Raises ECompanyDbError when the database cannot be read.
std::vector<TCompanyProgram> ListCompanyPrograms(const std::filesystem::path& dbFile);
std::vector<TCompanyUser> ListCompanyUsers(const std::filesystem::path& dbFile);
// found is false when the user has no rights record for the program (program code compared
// without regard to case).
TUserRights ReadUserRights(const std::filesystem::path& dbFile, std::string_view user,
                           std::string_view program);
// The rights record as the report forms take it from the server: [user, rights text,
// text 2, text 3, scope prefix, [count, items...]].
class Variant;
Variant RightsRecord(std::string_view user, const TUserRights& rights);
// The data-scope record text: prefix, count and items, each followed by character 3 (the
// prefix and count too), as the report forms pass it on.
std::string DataScopeText(const TUserRights& rights);
