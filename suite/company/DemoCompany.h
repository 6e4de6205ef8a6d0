// The demo company: a reproducible company database with programs, users and rights, a
// subject tree, expense codes and years of expense entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct TDemoOptions {
    std::string name = "SDTest60"; // company id and database name
    std::int64_t entries = 100000; // expense entries
    std::uint64_t seed = 20240101; // the same seed gives the same database
    int firstYear = 2024;          // entries span three calendar years from here
};

struct TDemoSummary {
    std::filesystem::path file;
    std::int64_t subjects = 0;
    std::int64_t expenseCodes = 0;
    std::int64_t entries = 0;
    std::int64_t users = 0;
};

// Writes <folder>/<name>.db, replacing an existing file of that name. Raises
// ECompanyDbError on failure (and leaves no partial file behind).
TDemoSummary GenerateDemoCompany(const std::filesystem::path& folder, const TDemoOptions& options);
