// Where the shell's program list and its start-up options come from: the company database
// (table ADMMB, through the company directory) or a list given on the command line.
#pragma once

#include "HostSession.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "CODE" or "CODE=Library" items separated by "," or ";": "QMER04,TESTMOD=TestModC".
// Raises EHostError for an item without a code or with a library name that is not a plain
// file name.
std::vector<TProgramItem> ParseProgramList(std::string_view list);

// The programs of the signed-in company in menu order, after checking that the user belongs
// to it. Raises EHostError when the company database cannot be read or the user is unknown.
std::vector<TProgramItem> ReadCompanyPrograms(const TSignIn& signIn);

struct THostOptions {
    TSignIn signIn;
    std::optional<std::string> programs; // --programs LIST instead of the company database
    std::string program;                 // --program CODE: open it at once
    std::optional<std::string> hostData; // --host-data TEXT: passed to that program
};

// --user U --company C --database D --programs LIST --program CODE --host-data TEXT, each
// also as --name=value. Raises EHostError for an unknown option or a missing value.
THostOptions ParseHostOptions(const std::vector<std::string>& args);
