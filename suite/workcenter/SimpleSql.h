// The one call that takes SQL text from a client: a single read-only SELECT on a read-only
// connection, with a row cap and a work limit so a runaway query cannot hang the host.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The text was not a single SELECT (or touched what a SELECT may not); nothing ran.
STEWARD_DECLARE_EXCEPTION(ESqlRefused, EOleError);

struct TSqlRows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

inline constexpr std::int64_t kSimpleSqlMaxRows = 10000;

// Raises ESqlRefused for anything but one read-only SELECT statement (a trailing ';' and
// blanks are allowed), EOleError when the database cannot be read or the query fails.
TSqlRows RunSimpleSql(const std::filesystem::path& dbFile, std::string_view sql);
