// Code-page conversion of texts exchanged with the server. The first byte chooses the code
// page; the rest is read as bytes in it and as UTF-16 units.
#include "FuzzInput.h"
#include "LibStrs.h"

namespace {
constexpr int kCodePages[] = {
    CodePageGB, CodePageBig5, CodePageEnglish, CodePageUtf8, 1252, 54936, 0, -1};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    unsigned choice = fuzz::TakeByte(rest);
    int codePage = kCodePages[choice % std::size(kCodePages)];
    std::string name = std::to_string(codePage);

    std::u16string wide = CodePageToWide(rest, codePage);
    (void)WideToCodePage(wide, codePage);
    (void)CodePageToWide(rest, name);
    // The bytes as UTF-16 units, lone surrogates included.
    std::u16string units(rest.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(rest[2 * i]) |
                                         static_cast<unsigned char>(rest[2 * i + 1]) << 8);
    (void)WideToCodePage(units, codePage);
    (void)WideToCodePage(units, name);

    Variant bytes{std::string(rest)};
    Variant ole{units};
    (void)VarToCodePage(bytes, codePage);
    (void)VarFromCodePage(bytes, codePage);
    (void)VarToCodePage(VarArrayOf({ole, bytes, VarArrayOf({ole})}), codePage);
    (void)VarFromCodePage(VarArrayOf({bytes, ole}), codePage);
    return 0;
}
