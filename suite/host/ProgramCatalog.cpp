/*
 * Builds the shell's program list, either from a comma- or semicolon-separated list or from the
 * company database, and parses the command-line options. Every library name that reaches a
 * TProgramItem has passed IsPlainLibraryName: a list item with a bad one raises EHostError, and a
 * database row with one is skipped. ParseHostOptions maps each option name to a setter and takes
 * both the "--name value" and the "--name=value" forms.
 */
#include "ProgramCatalog.h"

#include "CompanyDb.h"
#include "CompanyDirectory.h"
#include "TextUtil.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Splits at the first '=' and trims both sides. "TESTMOD = TestModC" gives code "TESTMOD" and
// library "TestModC". "QMER04" gets no library, so LibraryFileFor later derives "QMER04C.so". "X="
// gives an empty library, which IsPlainLibraryName rejects.
TProgramItem ParseProgramItem(std::string_view item) {
    TProgramItem program;
    const auto equals = item.find('=');
    program.code = std::string(TrimBlanks(item.substr(0, equals)));
    if (equals != std::string_view::npos)
        program.library = std::string(TrimBlanks(item.substr(equals + 1)));
    if (program.code.empty())
        throw EHostError("A program in the list has no code: \"" + std::string(item) + "\"");
    if (equals != std::string_view::npos && !IsPlainLibraryName(program.library))
        throw EHostError("The program " + program.code + " names no plain library: \"" +
                         program.library + "\"");
    // A list carries no names, so the code doubles as the name, and the main window then shows the
    // code alone.
    program.name = program.code;
    return program;
}

} // namespace

std::vector<TProgramItem> ParseProgramList(std::string_view list) {
    std::vector<TProgramItem> programs;
    while (!list.empty()) {
        // Each pass takes the text up to the next ',' or ';'. Blank items, as in "A,,B;", are
        // skipped rather than rejected.
        const auto end = list.find_first_of(",;");
        const std::string_view item = TrimBlanks(list.substr(0, end));
        if (!item.empty())
            programs.push_back(ParseProgramItem(item));
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return programs;
}

std::vector<TProgramItem> ReadCompanyPrograms(const TSignIn& signIn) {
    try {
        const auto file = CompanyDbPath(signIn.database);
        const auto users = ListCompanyUsers(file);
        // The user's membership is checked before any program is read.
        if (std::none_of(users.begin(), users.end(),
                         [&](const TCompanyUser& u) { return u.code == signIn.user; }))
            throw EHostError("The user " + signIn.user + " is not a user of the company " +
                             signIn.company + ".");
        std::vector<TProgramItem> programs;
        for (const TCompanyProgram& p : ListCompanyPrograms(file)) {
            if (!p.library.empty() && !IsPlainLibraryName(p.library))
                continue; // a library outside the package folder is never loaded
            // A program with an empty name is shown under its code.
            programs.push_back({p.code, p.name.empty() ? p.code : p.name, p.library});
        }
        return programs;
    } catch (const ECompanyDbError& e) {
        throw EHostError("The database " + signIn.database + " of the company " + signIn.company +
                         " cannot be read: " + e.Message());
    }
}

THostOptions ParseHostOptions(const std::vector<std::string>& args) {
    THostOptions options;
    const std::map<std::string, std::function<void(const std::string&)>> setters = {
        {"--user", [&](const std::string& v) { options.signIn.user = v; }},
        {"--company", [&](const std::string& v) { options.signIn.company = v; }},
        {"--database", [&](const std::string& v) { options.signIn.database = v; }},
        {"--programs", [&](const std::string& v) { options.programs = v; }},
        {"--program", [&](const std::string& v) { options.program = v; }},
        {"--host-data", [&](const std::string& v) { options.hostData = v; }},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only the first '=' splits, so "--host-data=a=b" sets the host data to "a=b".
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto setter = setters.find(name);
        if (setter == setters.end())
            throw EHostError("Unknown option: " + args[i]);
        if (!value) {
            // A separate value is simply the next argument, so "--user --company" sets the user to
            // "--company".
            if (i + 1 >= args.size())
                throw EHostError("The option " + name + " needs a value.");
            value = args[++i];
        }
        // A repeated option overwrites the value given before it.
        setter->second(*value);
    }
    return options;
}
