/*
 * Builds DaemonSettings in two passes: ReadConfiguration fills values from the server
 * configuration and its INI file over the struct's defaults, then LoadDaemonSettings walks the
 * command line and overwrites whatever options it names. Configuration values that are absent keep
 * the defaults, while command-line numbers are range-checked by ReadNumber and a bad one raises
 * EConvertError naming the option and its allowed range. Flags take no value, every other option
 * consumes the next argument, and an unknown option or one missing its value is refused.
 */
#include "DaemonConfig.h"

#include "AlertLog.h"
#include "IniFile.h"
#include "NumText.h"
#include "StewardINI.h"
#include "SysUtils.h"
#include "TextUtil.h"

#include <fstream>
#include <sstream>

namespace {

// Used when the configuration has an address row with an empty address, so the daemon then listens
// only on this machine.
constexpr const char* kLoopback = "127.0.0.1";

std::string TrimText(std::string_view text) {
    return std::string(TrimWhiteSpace(text));
}

char UpperFirst(const std::string& text) {
    // An empty answer counts as 'Y', so an empty RunJobs key keeps the runner on; only a first
    // letter N, in either case, turns it off.
    return text.empty() ? 'Y' : AsciiToUpper(text[0]);
}

// Splits on ';', trims each part and drops empty ones, so "A; ;B;" yields A and B, and an
// all-blank text yields an empty list.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        item = TrimText(item);
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

int ReadNumber(const std::string& option, const std::string& text, int low, int high) {
    // An unparsable text and an out-of-range number get the same error, naming the option, the
    // range and the text exactly as given.
    const auto value = TextToInt64(TrimText(text));
    if (!value || *value < low || *value > high) {
        throw EConvertError("Option " + option + " needs a number from " + std::to_string(low) +
                            " to " + std::to_string(high) + ", not '" + text + "'");
    }
    return static_cast<int>(*value);
}

// The whole file content, trimmed so a trailing newline is not part of the token; a file that
// cannot be opened raises EConvertError.
std::string ReadTokenFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw EConvertError("Cannot read the token file " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    return TrimText(text.str());
}

void ReadConfiguration(DaemonSettings& settings) {
    const TStewardIniS config;
    // With no server path configured, logs go beside the program.
    settings.logFolder = config.ServerPath.empty() ? HostProgramDir() : config.ServerPath;
    RpcServerOptions& server = settings.server;
    // Starts from the single default object; an INI ServerObjects list or --objects replaces it
    // later.
    server.serverObjects = {kDefaultServerObject};
    // Only a two-dimensional DBSettings array is read: the row selected by PasswordControl gives
    // the address in column 0 and the port in column 1. Any other shape leaves address and port at
    // the RpcServerOptions defaults.
    if (VarArrayDimCount(config.DBSettings) == 2) {
        const std::string address =
            TrimText(VarToStr(config.DBSettings.At(TStewardIniS::PasswordControl, 0)));
        server.address = address.empty() ? kLoopback : address;
        server.port = config.DBSettings.At(TStewardIniS::PasswordControl, 1).AsInteger();
    }
    // Without an INI file name the daemon keys below keep their defaults; the address and port
    // read above stay.
    if (config.IniFileName.empty()) {
        return;
    }
    // The system code page text selects the INI encoding; an unparsable text falls back to 0.
    const TIniFile ini(config.IniFileName,
                       static_cast<int>(TextToInt64(config.SysCodePage).value_or(0)));
    server.token = TrimText(ini.ReadString(kDaemonSection, "Token", ""));
    // An empty or all-blank ServerObjects key leaves the default object in place rather than
    // serving nothing.
    const auto objects = SplitList(ini.ReadString(kDaemonSection, "ServerObjects", ""));
    if (!objects.empty()) {
        server.serverObjects = objects;
    }
    // Each ReadInteger passes the current value as its default, so a missing key keeps what the
    // struct already holds.
    server.workers = ini.ReadInteger(kDaemonSection, "Workers", server.workers);
    settings.runJobs = UpperFirst(TrimText(ini.ReadString(kDaemonSection, "RunJobs", "Y"))) != 'N';
    settings.runWorkers = ini.ReadInteger(kDaemonSection, "RunWorkers", settings.runWorkers);
    settings.runTimeLimitMs =
        ini.ReadInteger(kDaemonSection, "RunTimeLimit", settings.runTimeLimitMs);
}

} // namespace

std::string DaemonUsage() {
    return "usage: reportcounterd [options]\n"
           "  --foreground          stay attached (for systemd); log to standard error too\n"
           "  --address ADDRESS     listen here (default: StewardS.ini, else 127.0.0.1)\n"
           "  --port PORT           listen on this port, 0 for any free one (default 211)\n"
           "  --token-file FILE     the client token (default: StewardS.ini [Application "
           "Server] Token)\n"
           "  --objects A;B         ProgIDs served (default: StewardS.ini, else "
           "ReportCounterS.dmReportCounter)\n"
           "  --workers N           calls run in parallel (default 8)\n"
           "  --stall-timeout MS    cut clients that stall a frame this long (default 10000)\n"
           "  --drain-timeout MS    on SIGTERM, wait this long for calls in flight (default "
           "30000)\n"
           "  --log-dir DIR         alert logs go to DIR/Log (default: the server folder)\n"
           "  --port-file FILE      write the bound port to FILE once listening\n"
           "  --no-runner           serve calls only; another process runs the jobs\n"
           "  --run-workers N       jobs beside the queue run on N workers (default 4)\n"
           "  --run-time-limit MS   stop a run that takes longer (default 1800000)\n";
}

// Command-line options apply after the configuration and so override it; an option given twice
// keeps its last value.
DaemonSettings LoadDaemonSettings(const std::vector<std::string>& args) {
    DaemonSettings settings;
    ReadConfiguration(settings);
    RpcServerOptions& server = settings.server;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--foreground") {
            settings.foreground = true;
            continue;
        }
        if (option == "--no-runner") {
            settings.runJobs = false;
            continue;
        }
        if (option == "--help" || option == "-h") {
            settings.help = true;
            continue;
        }
        // Every option beyond the three flags needs a value, so a final option with nothing after
        // it fails here before its name is checked; a lone "--bogus" reports a missing value.
        if (i + 1 >= args.size()) {
            throw EConvertError("Unknown option or missing value: " + option);
        }
        // The pre-increment consumes the value, so the loop's own increment then moves to the next
        // option.
        const std::string& value = args[++i];
        if (option == "--address") {
            server.address = value;
        } else if (option == "--port") {
            // Port 0 is accepted; Listen then reads back the port the system chose, which
            // --port-file can report.
            server.port = ReadNumber(option, value, 0, 65535);
        } else if (option == "--token-file") {
            // Replaces any Token read from the INI file.
            server.token = ReadTokenFile(value);
        } else if (option == "--objects") {
            server.serverObjects = SplitList(value);
        } else if (option == "--workers") {
            server.workers = ReadNumber(option, value, 1, 256);
        } else if (option == "--stall-timeout") {
            server.stallTimeoutMs = ReadNumber(option, value, 1, 3'600'000);
        } else if (option == "--drain-timeout") {
            // A drain time of 0 is allowed, unlike the stall time, whose lower end is 1 ms.
            server.drainTimeoutMs = ReadNumber(option, value, 0, 3'600'000);
        } else if (option == "--log-dir") {
            settings.logFolder = value;
        } else if (option == "--port-file") {
            settings.portFile = value;
        } else if (option == "--run-workers") {
            settings.runWorkers = ReadNumber(option, value, 1, 64);
        } else if (option == "--run-time-limit") {
            settings.runTimeLimitMs = ReadNumber(option, value, 100, 86'400'000);
        } else {
            throw EConvertError("Unknown option: " + option);
        }
    }
    return settings;
}
