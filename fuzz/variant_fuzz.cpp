// Variants made from texts, converted to every scalar kind. The first byte chooses between
// a byte string and an OLE string.
#include "FuzzInput.h"
#include "SysUtils.h"
#include "Variant.h"

namespace {
// Runs one conversion. Conversion and variant errors are expected for arbitrary text and are
// dropped; any other exception reaches the fuzzer.
template <class F> void Quietly(F&& convert) {
    try {
        convert();
    } catch (const EConvertError&) {
    } catch (const EVariantError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    // Only the low bit of the first byte picks the variant kind; the rest of the input is the
    // text.
    bool ole = fuzz::TakeByte(rest) & 1;
    Variant v = ole ? Variant::OleStr(rest) : Variant(rest);
    Quietly([&] { (void)v.AsBoolean(); });
    Quietly([&] { (void)v.AsInteger(); });
    Quietly([&] { (void)v.AsInt64(); });
    Quietly([&] { (void)v.AsDouble(); });
    Quietly([&] { (void)v.AsCurrency(); });
    // Round-trips through a date value and back to text.
    Quietly([&] { (void)Variant::FromDate(v.AsDate()).AsString(); });
    Quietly([&] { (void)v.AsString(); });
    Quietly([&] { (void)v.AsOleStr(); });
    // Casts to each listed type and then back to text, so both directions of each cast are
    // exercised.
    for (TVarType type : {varSmallint, varInteger, varSingle, varDouble, varCurrency, varDate,
                          varBoolean, varByte, varInt64, varOleStr})
        Quietly([&] { (void)VarToStr(VarAsType(v, type)); });
    // Compares against a float and a negative 64-bit integer to exercise mixed-kind comparison.
    Quietly([&] { (void)VarCompare(v, Variant(1.5)); });
    Quietly([&] { (void)(v == Variant(std::int64_t{-1})); });
    return 0;
}
