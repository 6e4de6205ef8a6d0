/*
 * Reads the registry file into a RegistryData tree and answers TRegistry's lookups from it.
 * LoadRegistry finds the file with RegistryFilePath and stats it. While path, modification time
 * and size are unchanged it reuses the cached parse; otherwise it reads the bytes, decodes them to
 * UTF-8 and parses the INI lines into keys with lower-case names. One cache, guarded by one mutex,
 * serves all threads. Each parse is handed out as a shared_ptr, so a TRegistry that opened a key
 * keeps reading that parse after a later load replaces it. Each failure leaves the shared empty
 * tree and puts the reason in the cache's error text.
 */
#include "Registry.h"

#include "IniTokens.h"
#include "NumText.h"
#include "SysUtils.h"
#include "Variant.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// The keys of the file as a tree: each key by its parent and its own name, so a deep path
// costs one entry per level rather than one copy of the path per level. Key and value names
// are kept in lower case.
struct RegistryData {
    using Values = std::unordered_map<std::string, std::string>;
    using KeyIndex = std::size_t;
    // Index 0 in keys is a pseudo-key whose children are the root names, so every path search
    // starts here.
    static constexpr KeyIndex kTop = 0; // above the root keys

    struct ChildName {
        KeyIndex parent;
        std::string name;
        bool operator==(const ChildName&) const = default;
    };
    struct ChildHash {
        std::size_t operator()(const ChildName& child) const {
            // Mixes in the parent index with a large odd multiplier, so the same name under
            // different parents, such as "software" under each root, hashes apart.
            return std::hash<std::string>()(child.name) ^ (child.parent * 0x9E3779B97F4A7C15ULL);
        }
    };

    // A deque rather than a vector because emplace_back at the end keeps references valid. The
    // Values& that AddKey returns therefore stays usable while Parse goes on adding keys.
    std::deque<Values> keys{1}; // stays in place while keys are added
    std::unordered_map<ChildName, KeyIndex, ChildHash> children;

    // The key with that lower-case name under parent, added when missing.
    KeyIndex Child(KeyIndex parent, std::string name) {
        // The new index is taken as keys.size() before the key exists. A Values is appended only
        // when the name was new, so each index matches its element.
        const auto [found, added] = children.try_emplace({parent, std::move(name)}, keys.size());
        if (added) {
            keys.emplace_back();
        }
        return found->second;
    }

    // The key a lower-case lookup path ("hkey_local_machine\\software") names.
    std::optional<KeyIndex> Find(std::string_view path) const {
        KeyIndex key = kTop;
        while (true) {
            const auto separator = path.find('\\');
            // Each level copies one component into a temporary ChildName for the lookup. A path
            // with an empty component finds nothing, because SplitKey drops empty parts before
            // keys are added.
            const auto found = children.find({key, std::string(path.substr(0, separator))});
            if (found == children.end()) {
                return std::nullopt;
            }
            key = found->second;
            if (separator == std::string_view::npos) {
                return key;
            }
            path.remove_prefix(separator + 1);
        }
    }
};

namespace {

constexpr char kRegistryVariable[] = "STEWARD_REGISTRY";
constexpr char kUserFile[] = "/steward/registry.ini";
constexpr char kSystemFile[] = "/etc/steward/registry.ini";
constexpr char kKeySeparator = '\\';
constexpr std::string_view kDefaultValueName = "@";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kHexPrefix = "0x";
constexpr int kHexBase = 16;

struct RootName {
    HKEY key;
    std::string_view name;
    std::string_view alias;
};
constexpr std::array<RootName, 4> kRoots = {{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
}};

std::string_view RootNameOf(HKEY key) {
    for (const RootName& root : kRoots) {
        if (root.key == key) {
            return root.name;
        }
    }
    // An unknown HKEY falls back to HKEY_CURRENT_USER's name, the root that TRegistry starts with.
    return kRoots[1].name;
}

// The key's components without empty ones (doubled, leading or trailing separators).
std::vector<std::string_view> SplitKey(std::string_view key) {
    std::vector<std::string_view> parts;
    while (!key.empty()) {
        const auto separator = key.find(kKeySeparator);
        const std::string_view part = TrimBlanks(key.substr(0, separator));
        if (!part.empty()) {
            parts.push_back(part);
        }
        key = separator == std::string_view::npos ? std::string_view() : key.substr(separator + 1);
    }
    return parts;
}

// A section's key path in lookup form, with the root's full name; empty when invalid.
std::vector<std::string_view> SectionKey(std::string_view section) {
    std::vector<std::string_view> parts = SplitKey(section);
    if (parts.empty()) {
        return parts;
    }
    for (const RootName& known : kRoots) {
        // The root matches by full name or alias in any ASCII case. An unknown first component is
        // kept as it is and becomes a root of its own, which LookupKey never produces, so no
        // TRegistry reaches it.
        if (SameTextAscii(parts.front(), known.name) || SameTextAscii(parts.front(), known.alias)) {
            parts.front() = known.name;
        }
    }
    return parts;
}

// Adds the key and every parent of it; returns the key's value table.
RegistryData::Values& AddKey(RegistryData& data, const std::vector<std::string_view>& parts) {
    RegistryData::KeyIndex key = RegistryData::kTop;
    for (const std::string_view part : parts) {
        // Each level is lower-cased before Child, so sections that differ only in case merge into
        // one key.
        key = data.Child(key, AsciiLowerCase(part));
    }
    return data.keys[key];
}

std::string ValueKey(std::string_view name) {
    // "@" and the empty name both map to the empty key, so the default value is found under either
    // name.
    return name == kDefaultValueName ? std::string() : AsciiLowerCase(name);
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Pairs bytes into units, and an odd trailing byte is ignored. Little-endian "A\0" gives first
    // 0x41 and second 0x00, which makes the unit 0x0041.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return Utf16ToUtf8(units);
}

// The file's text as UTF-8, whatever byte-order mark or stray bytes it has.
std::string DecodeText(std::string bytes) {
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
    constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
    const std::string_view view = bytes;
    if (view.starts_with(kUtf8Bom)) {
        bytes.erase(0, kUtf8Bom.size());
    } else if (view.starts_with(kUtf16LeBom) || view.starts_with(kUtf16BeBom)) {
        // The two-byte mark is skipped, and the mark decides the byte order: FE FF means
        // big-endian.
        return DecodeUtf16(view.substr(2), view.starts_with(kUtf16BeBom));
    }
    // Text without a mark, or text after a UTF-8 mark, is checked. Invalid bytes go through
    // RepairUtf8 rather than refusing the file.
    return IsValidUtf8(bytes) ? std::move(bytes) : RepairUtf8(bytes);
}

std::shared_ptr<RegistryData> Parse(std::string_view text) {
    // Key paths may hold ']' and run to the line's end; names and values may be "quoted".
    constexpr TIniSyntax syntax{.quotes = "\"", .unquoteKeys = true, .sectionEndsTheLine = true};
    auto data = std::make_shared<RegistryData>();
    // Null while no usable section is open, so entries before the first section, or after a
    // refused one, are dropped.
    RegistryData::Values* current = nullptr;
    ForEachIniLine(text, [&](std::string_view line) {
        const TIniLine token = ReadIniLine(line, syntax);
        if (token.kind == TIniLine::Section) {
            // An unterminated or empty section name drops what follows until the next one.
            const auto parts =
                token.closed ? SectionKey(token.name) : std::vector<std::string_view>();
            current = parts.empty() ? nullptr : &AddKey(*data, parts);
        } else if (token.kind == TIniLine::Entry && current) {
            current->try_emplace(ValueKey(token.name), token.value); // the first one wins
        }
    });
    return data;
}

// Reads the whole file; on failure returns false with the reason in error.
bool ReadFile(const std::string& path, std::size_t size, std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open registry file " + path + ": " + SysErrorMessage(errno);
        return false;
    }
    // The size comes from stat. The buffer is sized once, and the loop repeats because read may
    // return fewer bytes than asked.
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = read(fd, bytes.data() + done, size - done);
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = "Cannot read registry file " + path + ": " + SysErrorMessage(errno);
            close(fd);
            return false;
        }
        if (count == 0) {
            break; // the file shrank meanwhile: keep what was there
        }
        done += static_cast<std::size_t>(count);
    }
    // A file that grew after stat is cut at the stat size; one that shrank keeps only what was
    // read.
    bytes.resize(done);
    close(fd);
    return true;
}

// Holds the last parse and what it was read from. While data is null, the check in LoadRegistry
// cannot match, so the next call reads the file.
struct Cache {
    std::mutex mutex;
    std::string path;
    std::int64_t mtimeNs = -1;
    std::int64_t size = -1;
    std::shared_ptr<const RegistryData> data;
    std::string error;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

const std::shared_ptr<const RegistryData>& EmptyData() {
    // One shared empty tree stands for every failure. Callers of LoadRegistry therefore never
    // receive a null pointer, and a missing file allocates nothing per call.
    static const std::shared_ptr<const RegistryData> empty = std::make_shared<RegistryData>();
    return empty;
}

std::shared_ptr<const RegistryData> LoadRegistry() {
    const std::string path = RegistryFilePath();
    Cache& cache = TheCache();
    const std::lock_guard lock(cache.mutex);
    struct stat info {};
    // A missing file clears path, so the cache check below cannot match when the file appears
    // later, and the file is then read.
    if (stat(path.c_str(), &info) != 0) {
        cache.path.clear();
        cache.data = EmptyData();
        cache.error = "Registry file " + path + " not found";
        return cache.data;
    }
    // Uses the time in nanoseconds together with the size, so a rewrite within the same second is
    // noticed on file systems that keep sub-second times.
    const std::int64_t mtimeNs =
        std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (cache.data && cache.path == path && cache.mtimeNs == mtimeNs &&
        cache.size == info.st_size) {
        return cache.data;
    }
    cache.path = path;
    cache.mtimeNs = mtimeNs;
    cache.size = info.st_size;
    // The cache is set to empty before reading, so each early return below leaves an empty tree
    // with its error. That failed state stays cached under the new time and size until the file
    // changes.
    cache.data = EmptyData();
    cache.error.clear();
    if (!S_ISREG(info.st_mode)) {
        cache.error = "Registry file " + path + " is not a regular file";
        return cache.data;
    }
    // RegistryMaxFileSize is 64 << 20 bytes, and the shift by 20 in the message shows it as 64 MB.
    if (static_cast<std::uint64_t>(info.st_size) > RegistryMaxFileSize) {
        cache.error = "Registry file " + path + " is larger than " +
                      std::to_string(RegistryMaxFileSize >> 20) + " MB; it is not read";
        return cache.data;
    }
    std::string bytes;
    if (!ReadFile(path, static_cast<std::size_t>(info.st_size), bytes, cache.error)) {
        return cache.data;
    }
    cache.data = Parse(DecodeText(std::move(bytes)));
    return cache.data;
}

const std::string* FindValue(const std::shared_ptr<const RegistryData>& data,
                             const std::string& key, std::string_view name) {
    // A closed TRegistry has a null data_ and an empty currentKey_, so every value read then finds
    // nothing.
    if (!data || key.empty()) {
        return nullptr;
    }
    const auto found = data->Find(key);
    if (!found) {
        return nullptr;
    }
    const RegistryData::Values& values = data->keys[*found];
    // The name is lower-cased through ValueKey, as Parse stored it, so "ClientPath" and
    // "clientpath" find the same value.
    const auto value = values.find(ValueKey(name));
    return value == values.end() ? nullptr : &value->second;
}

std::optional<int> ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    int base = 10;
    // The prefix is compared case-insensitively, so "DWORD:0a" works too. substr clamps on short
    // text. Example: "dword:0000000a" leaves "0000000a", which reads as 10.
    if (SameTextAscii(text.substr(0, kDwordPrefix.size()), kDwordPrefix)) {
        text.remove_prefix(kDwordPrefix.size());
        base = kHexBase;
    } else if (SameTextAscii(text.substr(0, kHexPrefix.size()), kHexPrefix)) {
        text.remove_prefix(kHexPrefix.size());
        base = kHexBase;
    }
    if (base == kHexBase) {
        // Read as uint32, so "ffffffff" is accepted and the cast makes it -1. Nine or more
        // significant hex digits overflow and are refused.
        std::uint32_t bits = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bits, base);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return static_cast<int>(bits); // a DWORD's bits, as the platform reads them
    }
    const auto value = TextToInt64(text);
    // Decimal text must fit an int, so "4294967295" is refused here although its hex form
    // "0xffffffff" is accepted.
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

} // namespace

std::string RegistryFilePath() {
    const char* named = std::getenv(kRegistryVariable);
    // An empty STEWARD_REGISTRY counts as unset.
    if (named && *named) {
        return named;
    }
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string userFile;
    // A relative XDG_CONFIG_HOME is ignored, and $HOME/.config is used instead.
    if (configHome && configHome[0] == '/') {
        userFile = std::string(configHome) + kUserFile;
    } else if (home && *home) {
        userFile = std::string(home) + "/.config" + kUserFile;
    }
    struct stat info {};
    // The user file is chosen only when stat finds it. Otherwise the system path is returned, even
    // if that file is missing too.
    if (!userFile.empty() && stat(userFile.c_str(), &info) == 0) {
        return userFile;
    }
    return kSystemFile;
}

void ReloadRegistry() {
    Cache& cache = TheCache();
    const std::lock_guard lock(cache.mutex);
    cache.path.clear();
    // Dropping data makes the next LoadRegistry read the file whatever its time and size. A
    // TRegistry keeps its old parse until it opens a key again.
    cache.data.reset();
    cache.error.clear();
}

std::string RegistryErrorText() {
    Cache& cache = TheCache();
    const std::lock_guard lock(cache.mutex);
    return cache.error;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY rootKey) {
    // Closes first because currentKey_ holds the old root's name.
    CloseKey();
    rootKey_ = rootKey;
}

std::string TRegistry::Resolve(std::string_view key) const {
    // An empty key counts as absolute and resolves to the root. A leading '\' also discards the
    // open key's path. Example: with "Software" open, "KTW\Steward" resolves to
    // "Software\KTW\Steward".
    const bool relative = !key.empty() && key.front() != kKeySeparator;
    const std::vector<std::string_view> parts = SplitKey(key);
    std::string path = relative ? currentPath_ : std::string();
    for (const std::string_view part : parts) {
        if (!path.empty()) {
            path += kKeySeparator;
        }
        path += part;
    }
    return path;
}

namespace {

std::string LookupKey(HKEY root, const std::string& path) {
    std::string key = AsciiLowerCase(RootNameOf(root));
    if (!path.empty()) {
        // Paths are kept as given and lower-cased only here, so CurrentPath keeps the caller's
        // case while lookups ignore it.
        key += kKeySeparator + AsciiLowerCase(path);
    }
    return key;
}

} // namespace

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
    std::shared_ptr<const RegistryData> data = LoadRegistry();
    std::string path = Resolve(key);
    std::string lookup = LookupKey(rootKey_, path);
    // data is not null here: on failure LoadRegistry returns the shared empty tree, where Find
    // fails.
    if (!data->Find(lookup)) {
        return false;
    }
    // The open key holds on to this parse, so later reloads do not change what the value reads see
    // until another key is opened.
    data_ = std::move(data);
    currentPath_ = std::move(path);
    currentKey_ = std::move(lookup);
    return true;
}

bool TRegistry::KeyExists(std::string_view key) const {
    // Loads the registry on each call and leaves the open key and its parse untouched.
    return LoadRegistry()->Find(LookupKey(rootKey_, Resolve(key))).has_value();
}

void TRegistry::CloseKey() {
    currentPath_.clear();
    currentKey_.clear();
    data_.reset();
}

bool TRegistry::ValueExists(std::string_view name) const {
    return FindValue(data_, currentKey_, name) != nullptr;
}

std::optional<std::string> TRegistry::TryReadString(std::string_view name) const {
    const std::string* value = FindValue(data_, currentKey_, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string TRegistry::ReadString(std::string_view name) const {
    return TryReadString(name).value_or(std::string());
}

int TRegistry::ReadInteger(std::string_view name) const {
    const std::string* value = FindValue(data_, currentKey_, name);
    if (!value) {
        // A missing value and a value that is not a number raise different messages, both as
        // ERegistryException.
        throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
    }
    const auto number = ParseInteger(*value);
    if (!number) {
        throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    }
    return *number;
}
