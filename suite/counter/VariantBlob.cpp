/*
 * Turns a Variant into a self-describing byte string and back: a one-byte format version, then
 * each value as a 16-bit kind word followed by a payload whose layout that kind selects. Writer
 * appends raw copies of fixed-size numbers and count-prefixed runs of units, and Reader walks the
 * same bytes with a cursor, throwing EVariantBlobError as soon as fewer bytes remain than a field
 * needs. Arrays are written as a dimension count, a low/high pair per dimension, then each element
 * recursively as a full value, so nested arrays and mixed element kinds survive. Decoding checks
 * the version, dimension count, bounds, element total, nesting depth and leftover bytes.
 */
#include "VariantBlob.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Written first by EncodeVariantBlob and compared by DecodeVariantBlob; any other first byte is
// refused rather than interpreted.
constexpr std::uint8_t kBlobVersion = 1;
// Nested arrays deeper than this are not something a client builds; refusing them keeps the
// decoder's recursion bounded.
constexpr int kMaxNesting = 32;

class Writer {
public:
    // Copies the object representation of T, so numbers are stored in the host's byte order and
    // width; Reader::Get must be called with the same T to read them back.
    template <class T> void Put(T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    // A count of units, then the units.
    void PutUnits(const void* data, std::size_t count, std::size_t unit) {
        // The prefix counts units, not bytes: a UTF-16 string of 3 code units writes 3, then 6
        // bytes, and GetBytes multiplies back by the same unit size.
        Put(static_cast<std::uint32_t>(count));
        out_.append(static_cast<const char*>(data), count * unit);
    }
    // Moves the buffer out and leaves the writer empty, so it is called once, after the last Put.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    // The remaining length is checked before copying, so a short input throws instead of reading
    // past the view; memcpy also copes with the unaligned offsets fields sit at.
    template <class T> T Get() {
        Need(sizeof(T));
        T value;
        std::memcpy(&value, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }
    std::string_view GetBytes(std::size_t unit) {
        const auto count = Get<std::uint32_t>();
        // Widened to size_t before multiplying, then checked by Need against the bytes actually
        // left, so a large stored count is refused rather than trusted.
        const std::size_t size = std::size_t{count} * unit;
        Need(size);
        // The returned view points into the caller's input and is valid only while that input
        // lives; both callers copy it into a string at once.
        const std::string_view part = in_.substr(pos_, size);
        pos_ += size;
        return part;
    }
    std::size_t Left() const { return in_.size() - pos_; }

private:
    void Need(std::size_t size) const {
        if (Left() < size) {
            throw EVariantBlobError("Stored variant is truncated");
        }
    }
    std::string_view in_;
    std::size_t pos_ = 0;
};

void EncodeValue(Writer& out, const Variant& value);

// The dimension count is stored in one byte and each bound as a signed 32-bit value; the element
// kind is not written here because the caller already put it into the array's kind word.
void EncodeArray(Writer& out, const VarArrayData& data) {
    out.Put(static_cast<std::uint8_t>(data.DimCount()));
    for (int dim = 1; dim <= data.DimCount(); ++dim) {
        out.Put(static_cast<std::int32_t>(data.Bounds(dim).low));
        out.Put(static_cast<std::int32_t>(data.Bounds(dim).high));
    }
    // Elements go out in the order Elements() yields them, and DecodeArray fills a freshly shaped
    // array through the same iteration.
    for (const Variant& element : data.Elements()) {
        EncodeValue(out, element);
    }
}

void EncodeValue(Writer& out, const Variant& value) {
    // By-reference values are refused outright; the exception abandons the whole encoding, not
    // just this element.
    if (value.IsByRef()) {
        throw EVariantBlobError("A by-reference value cannot be stored");
    }
    const TVarType kind = value.VType();
    out.Put(static_cast<std::uint16_t>(kind));
    // The array flag is tested before the switch because an array kind combines the flag with its
    // element kind and matches none of the cases below.
    if (kind & varArray) {
        EncodeArray(out, *value.ArrayData());
        return;
    }
    switch (kind) {
    case varEmpty:
    case varNull:
        return;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        // Every integer kind and Boolean share one 8-byte slot; Boolean is stored as 0 or 1, and
        // the decoder restores the exact kind from the kind word, e.g. a varByte 200 is written as
        // the int64 200 and converted back to varByte.
        out.Put(static_cast<std::int64_t>(kind == varBoolean ? (value.AsBoolean() ? 1 : 0)
                                                             : value.AsInt64()));
        return;
    case varSingle:
    case varDouble:
    case varDate:
        // Single, double and date all go out in one floating slot that the decoder reads as a
        // double; a single is narrowed back to float after reading.
        out.Put(kind == varDate ? value.AsDate() : value.AsDouble());
        return;
    case varCurrency:
        // The scaled integer is kept, so a currency value makes no trip through floating point.
        out.Put(value.AsCurrency().scaled);
        return;
    case varError:
        out.Put(static_cast<std::int32_t>(value.AsError()));
        return;
    case varString: {
        const std::string_view text = value.TextView();
        // Narrow strings store bytes with a one-byte unit; UTF-16 strings below store their code
        // units with a two-byte unit.
        out.PutUnits(text.data(), text.size(), 1);
        return;
    }
    case varOleStr: {
        const std::u16string text = value.AsOleStr();
        out.PutUnits(text.data(), text.size(), sizeof(char16_t));
        return;
    }
    // Kinds not listed above are refused, with their name in the message.
    default:
        throw EVariantBlobError("A value of kind " + VarTypeName(kind) + " cannot be stored");
    }
}

Variant DecodeValue(Reader& in, int depth);

Variant DecodeArray(Reader& in, TVarType elementKind, int depth) {
    // Read as one byte and checked at both ends, so a zero or oversized count never reaches
    // VarArrayData.
    const int dims = in.Get<std::uint8_t>();
    if (dims < 1 || dims > VarArrayData::kMaxDims) {
        throw EVariantBlobError("Stored array has a bad dimension count");
    }
    std::vector<VarArrayData::Bound> bounds;
    std::uint64_t count = 1;
    for (int dim = 0; dim < dims; ++dim) {
        // A braced initialiser evaluates its elements left to right, so the first stored value
        // becomes the low bound and the second the high, matching the encoder's order.
        VarArrayData::Bound bound{in.Get<std::int32_t>(), in.Get<std::int32_t>()};
        // A bound whose Count() is negative is refused before it is multiplied into the running
        // total.
        if (bound.Count() < 0) {
            throw EVariantBlobError("Stored array has crossing bounds");
        }
        // The total is checked after each dimension rather than once at the end: with three
        // dimensions of Count() 1000 it is 1000, then 1,000,000, which already needs at least
        // 2,000,000 bytes left before the third is read.
        count *= static_cast<std::uint64_t>(bound.Count());
        // Every element takes at least its two kind bytes.
        if (count > VarArrayData::kMaxElements || count * 2 > in.Left()) {
            throw EVariantBlobError("Stored array is larger than its bytes");
        }
        bounds.push_back(bound);
    }
    // The array takes its final shape before any element is decoded; each element is then
    // overwritten in place.
    VarArrayData data(std::move(bounds), elementKind);
    for (Variant& element : data.Elements()) {
        // Each nested level adds one to depth, which DecodeValue checks against kMaxNesting before
        // reading anything.
        element = DecodeValue(in, depth + 1);
    }
    return Variant(std::move(data));
}

Variant DecodeValue(Reader& in, int depth) {
    if (depth > kMaxNesting) {
        throw EVariantBlobError("Stored arrays are nested too deep");
    }
    // Read as 16 bits to match the encoder's kind word; the array flag and the element kind are
    // separated by masking.
    const TVarType kind = in.Get<std::uint16_t>();
    if (kind & varArray) {
        return DecodeArray(in, static_cast<TVarType>(kind & varTypeMask), depth);
    }
    switch (kind) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant(VarNullValue);
    case varBoolean:
        return Variant(in.Get<std::int64_t>() != 0);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // VarAsType restores the stored kind, so an 8-byte slot holding 70000 under varLongWord
        // comes back as varLongWord, not as an int64.
        return VarAsType(Variant(in.Get<std::int64_t>()), kind);
    case varSingle:
        return Variant(static_cast<float>(in.Get<double>()));
    case varDouble:
        return Variant(in.Get<double>());
    case varDate:
        return Variant::FromDate(in.Get<double>());
    case varCurrency:
        return Variant(Currency{in.Get<std::int64_t>()});
    case varError:
        return Variant(AsErrorKind, in.Get<std::int32_t>());
    case varString:
        return Variant(std::string(in.GetBytes(1)));
    case varOleStr: {
        const std::string_view bytes = in.GetBytes(sizeof(char16_t));
        // Two bytes per code unit, copied as they are; the byte count is even because GetBytes
        // multiplied the stored count by two.
        std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), bytes.data(), bytes.size());
        return Variant(std::move(text));
    }
    default:
        throw EVariantBlobError("Stored variant has an unknown kind");
    }
}

} // namespace

std::string EncodeVariantBlob(const Variant& value) {
    Writer out;
    out.Put(kBlobVersion);
    EncodeValue(out, value);
    return out.Take();
}

Variant DecodeVariantBlob(std::string_view bytes) {
    Reader in(bytes);
    // The version byte is read first, so an empty input fails as truncated and an unknown version
    // fails before any kind is looked at.
    if (in.Get<std::uint8_t>() != kBlobVersion) {
        throw EVariantBlobError("Stored variant has an unknown version");
    }
    Variant value = DecodeValue(in, 0);
    // Bytes left after one complete value make the whole input invalid, so two values run together
    // are never half-accepted.
    if (in.Left() != 0) {
        throw EVariantBlobError("Stored variant is followed by stray bytes");
    }
    return value;
}
