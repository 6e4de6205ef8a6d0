/*
 * Encodes and decodes the wire format of the RPC link. Each frame is a length, a version, a type
 * and a request id around a payload; the payloads carry hello, welcome, call, result and error
 * messages whose arguments are Variants. PutLE and Reader::LE build every integer byte by byte,
 * little-endian whatever the host order. Writing appends to a std::string. Reading goes through
 * Reader, which checks the bounds of every take, and Fail throws ERpcProtocolError on any
 * malformed input, so a decoder returns a complete message or throws. Counts read from the wire
 * are checked against the bytes left before anything is reserved, and both sides cap array nesting
 * at kMaxNesting.
 */
#include "RpcCodec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace rpc {
namespace {

// Longest text field of a message (member names, class names, tokens): generous for
// names, far below the frame limit for the payloads that carry data.
constexpr std::uint32_t kMaxNameSize = 64u << 10;
// Every encoded variant takes at least its two-byte kind.
constexpr std::size_t kMinVariantSize = 2;
// The flag byte sent before each call argument. A decoded byte with any bit outside kKnownArgFlags
// is refused.
constexpr std::uint8_t kByRefFlag = 1;
constexpr std::uint8_t kKnownArgFlags = kByRefFlag;

[[noreturn]] void Fail(const std::string& reason) {
    throw ERpcProtocolError("Protocol error: " + reason);
}

// ---- Writing ----------------------------------------------------------------------------

void PutU8(std::string& out, std::uint8_t value) {
    out.push_back(static_cast<char>(value));
}

// Example: PutLE(out, std::int32_t{-2}) casts the value to 0xFFFFFFFE and appends FE FF FF FF,
// lowest byte first.
template <class T> void PutLE(std::string& out, T value) {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(bits & 0xFF));
        bits = static_cast<U>(bits >> 8);
    }
}

void PutF64(std::string& out, double value) {
    // The double's bit pattern is sent as is, so -0 and NaN payloads cross unchanged.
    PutLE(out, std::bit_cast<std::uint64_t>(value));
}

void PutBytes(std::string& out, std::string_view bytes) {
    // The length prefix has 32 bits, so a longer text raises rather than letting its length wrap.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        Fail("text of " + std::to_string(bytes.size()) + " bytes is too long");
    }
    PutLE(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// ---- Reading ----------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Left() const { return bytes_.size() - pos_; }
    std::size_t Offset() const { return pos_; }

    std::string_view Take(std::size_t count, const char* what) {
        // Compares with Left() rather than computing pos_ + count, so a huge count cannot overflow
        // the sum.
        if (count > Left()) {
            Fail(std::string("truncated ") + what + ": " + std::to_string(count) +
                 " bytes needed at offset " + std::to_string(pos_) + ", " + std::to_string(Left()) +
                 " left");
        }
        const std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }

    std::uint8_t U8(const char* what) { return static_cast<std::uint8_t>(Take(1, what)[0]); }

    template <class T> T LE(const char* what) {
        using U = std::make_unsigned_t<T>;
        const std::string_view raw = Take(sizeof(T), what);
        U bits = 0;
        // Folds the bytes from last to first, so raw[0] ends up lowest: FE FF FF FF reads back as
        // 0xFFFFFFFE, which is -2 as int32.
        for (std::size_t i = sizeof(T); i-- > 0;) {
            bits = static_cast<U>((bits << 8) | static_cast<std::uint8_t>(raw[i]));
        }
        return static_cast<T>(bits);
    }

    double F64(const char* what) { return std::bit_cast<double>(LE<std::uint64_t>(what)); }

    std::string_view Bytes(const char* what, std::uint32_t limit) {
        const auto size = LE<std::uint32_t>(what);
        // The announced length is checked against the caller's limit here, and Take then checks it
        // against the bytes actually present.
        if (size > limit) {
            Fail(std::string(what) + " of " + std::to_string(size) +
                 " bytes exceeds the limit of " + std::to_string(limit));
        }
        return Take(size, what);
    }

    // A text field that must be clean UTF-8.
    std::string Name(const char* what) {
        const std::string_view text = Bytes(what, kMaxNameSize);
        if (!IsValidUtf8(text)) {
            Fail(std::string(what) + " is not valid UTF-8");
        }
        return std::string(text);
    }

    void ExpectEnd(const char* what) const {
        // Decoders call this last, so bytes left after a complete message are an error rather than
        // being ignored.
        if (Left() != 0) {
            Fail(std::to_string(Left()) + " unexpected bytes after the " + what);
        }
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// ---- Variants ---------------------------------------------------------------------------

bool IsScalarKind(TVarType kind) {
    // The kinds DecodeArray accepts as element types; DecodeArray allows varVariant separately.
    switch (kind) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varDispatch:
    case varError:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varString:
        return true;
    default:
        return false;
    }
}

// Unpaired surrogates are the one way UTF-16 can be invalid.
bool IsValidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate must be followed by a low one, and the pair is skipped as one unit. A
        // low surrogate met on its own is unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

void EncodeOleStr(std::string& out, const std::u16string& text) {
    // The sending side checks too, so both ends refuse the same strings.
    if (!IsValidUtf16(text)) {
        Fail("an OLE string holds an unpaired surrogate");
    }
    // The length counts UTF-16 units, not bytes, and each unit follows as two little-endian bytes.
    PutLE(out, static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) {
        PutLE(out, static_cast<std::uint16_t>(unit));
    }
}

void EncodeValue(std::string& out, const Variant& source, int depth);

void EncodeArray(std::string& out, const VarArrayData& array, int depth) {
    // depth counts array levels from the top value, and the sender refuses at the same depth as
    // DecodeArray.
    if (depth >= kMaxNesting) {
        Fail("arrays nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    // The kind word is varArray ORed with the element type. It is followed by a one-byte dimension
    // count, an int32 low/high pair per dimension, and then the elements.
    PutLE(out, static_cast<std::uint16_t>(varArray | array.ElementType()));
    PutU8(out, static_cast<std::uint8_t>(array.DimCount()));
    for (int dim = 1; dim <= array.DimCount(); ++dim) {
        PutLE(out, static_cast<std::int32_t>(array.Bounds(dim).low));
        PutLE(out, static_cast<std::int32_t>(array.Bounds(dim).high));
    }
    for (const Variant& element : array.Elements()) {
        // Each element carries its own kind word even when the array has a fixed element type,
        // which is why every variant takes at least two bytes.
        EncodeValue(out, element, depth + 1);
    }
}

void EncodeValue(std::string& out, const Variant& source, int depth) {
    // A reference is followed first, so a by-ref argument is sent as the value it refers to, and
    // EncodeCall sends the by-ref mark in its own flag byte.
    const Variant& value = source.Deref();
    const TVarType kind = value.VType();
    if ((kind & varArray) != 0) {
        EncodeArray(out, *value.ArrayData(), depth);
        return;
    }
    PutLE(out, static_cast<std::uint16_t>(kind));
    switch (kind) {
    case varEmpty:
    case varNull:
        return;
    case varShortInt:
        // Narrow kinds are written at their own width: the value is read as int64, and the cast
        // keeps the low bytes.
        PutLE(out, static_cast<std::int8_t>(value.AsInt64()));
        return;
    case varByte:
        PutLE(out, static_cast<std::uint8_t>(value.AsInt64()));
        return;
    case varSmallint:
        PutLE(out, static_cast<std::int16_t>(value.AsInt64()));
        return;
    case varWord:
        PutLE(out, static_cast<std::uint16_t>(value.AsInt64()));
        return;
    case varInteger:
        PutLE(out, static_cast<std::int32_t>(value.AsInt64()));
        return;
    case varLongWord:
        PutLE(out, static_cast<std::uint32_t>(value.AsInt64()));
        return;
    case varInt64:
        PutLE(out, value.AsInt64());
        return;
    case varSingle:
        // Single is read as a double, narrowed back to float, and its 4-byte pattern is sent.
        PutLE(out, std::bit_cast<std::uint32_t>(static_cast<float>(value.AsDouble())));
        return;
    case varDouble:
        PutF64(out, value.AsDouble());
        return;
    case varDate:
        PutF64(out, value.AsDate());
        return;
    case varCurrency:
        // Currency travels as its scaled 64-bit integer.
        PutLE(out, value.AsCurrency().scaled);
        return;
    case varError:
        PutLE(out, value.AsError());
        return;
    case varBoolean:
        PutU8(out, value.AsBoolean() ? 1 : 0);
        return;
    case varString:
        PutBytes(out, value.TextView());
        return;
    case varOleStr:
        EncodeOleStr(out, value.AsOleStr());
        return;
    case varDispatch:
        // Only a null dispatch crosses, as its kind word alone. A live object raises with its
        // class name.
        if (value.AsDispatch()) {
            Fail("an automation object cannot be sent (" + value.AsDispatch()->DispatchClassName() +
                 ")");
        }
        return;
    default:
        // The kind word is already appended here, but the exception abandons the whole encode.
        Fail("variant kind " + std::to_string(kind) + " cannot be sent");
    }
}

Variant DecodeValue(Reader& in, int depth);

std::uint64_t CountElements(const std::vector<VarArrayData::Bound>& bounds) {
    std::uint64_t count = 1;
    for (const VarArrayData::Bound& bound : bounds) {
        // In 64 bits: the lowest bound minus one does not fit in an int.
        if (std::int64_t{bound.high} < std::int64_t{bound.low} - 1) {
            Fail("array bounds " + std::to_string(bound.low) + ".." + std::to_string(bound.high) +
                 " are invalid");
        }
        // An empty dimension, where high is one below low, is allowed. The running product is
        // checked after each dimension, so an oversized array is refused as soon as it passes
        // kMaxElements.
        count *= static_cast<std::uint64_t>(bound.Count());
        if (count > VarArrayData::kMaxElements) {
            Fail("array of more than " + std::to_string(VarArrayData::kMaxElements) + " elements");
        }
    }
    return count;
}

Variant DecodeArray(Reader& in, TVarType elementType, int depth) {
    if (depth >= kMaxNesting) {
        Fail("arrays nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    // The element type comes from the low bits of the kind word. A varVariant array may mix kinds,
    // because each element carries its own.
    if (elementType != varVariant && !IsScalarKind(elementType)) {
        Fail("unknown array element kind " + std::to_string(elementType));
    }
    // The dimension count is one byte, and only 1..kMaxDims is accepted.
    const int dims = in.U8("array dimension count");
    if (dims < 1 || dims > VarArrayData::kMaxDims) {
        Fail("array of " + std::to_string(dims) + " dimensions");
    }
    std::vector<VarArrayData::Bound> bounds(static_cast<std::size_t>(dims));
    for (VarArrayData::Bound& bound : bounds) {
        bound.low = in.LE<std::int32_t>("array bound");
        bound.high = in.LE<std::int32_t>("array bound");
    }
    // Refused before anything is allocated: the elements must fit in what is left.
    const std::uint64_t count = CountElements(bounds);
    // Example: with 100 bytes left, at most 50 elements can fit, because each needs at least its
    // two-byte kind.
    if (count > in.Left() / kMinVariantSize) {
        Fail("array of " + std::to_string(count) + " elements cannot fit in the " +
             std::to_string(in.Left()) + " bytes left");
    }
    VarArrayData data(std::move(bounds), elementType);
    for (Variant& element : data.Elements()) {
        element = DecodeValue(in, depth + 1);
    }
    return Variant(std::move(data));
}

Variant DecodeOleStr(Reader& in) {
    const auto units = in.LE<std::uint32_t>("OLE string length");
    // Each unit takes two bytes, so the announced count is checked against half the bytes left
    // before the string is allocated.
    if (units > in.Left() / 2) {
        Fail("truncated OLE string: " + std::to_string(units) + " units announced, " +
             std::to_string(in.Left()) + " bytes left");
    }
    std::u16string text(units, u'\0');
    for (char16_t& unit : text) {
        unit = static_cast<char16_t>(in.LE<std::uint16_t>("OLE string"));
    }
    if (!IsValidUtf16(text)) {
        Fail("OLE string with an unpaired surrogate");
    }
    return Variant(std::move(text));
}

Variant DecodeValue(Reader& in, int depth) {
    const auto kind = in.LE<std::uint16_t>("variant kind");
    // An array kind is varArray plus element bits inside varTypeMask and nothing else. A kind with
    // other high bits falls to the switch and is refused as unknown.
    if ((kind & varArray) != 0 && (kind & ~(varArray | varTypeMask)) == 0) {
        return DecodeArray(in, static_cast<TVarType>(kind & varTypeMask), depth);
    }
    switch (kind) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant(VarNullValue);
    case varShortInt:
        return Variant(in.LE<std::int8_t>("ShortInt"));
    case varByte:
        return Variant(in.LE<std::uint8_t>("Byte"));
    case varSmallint:
        return Variant(in.LE<std::int16_t>("Smallint"));
    case varWord:
        return Variant(in.LE<std::uint16_t>("Word"));
    case varInteger:
        return Variant(in.LE<std::int32_t>("Integer"));
    case varLongWord:
        return Variant(in.LE<std::uint32_t>("LongWord"));
    case varInt64:
        return Variant(in.LE<std::int64_t>("Int64"));
    case varSingle:
        return Variant(std::bit_cast<float>(in.LE<std::uint32_t>("Single")));
    case varDouble:
        return Variant(in.F64("Double"));
    case varDate:
        return Variant::FromDate(in.F64("Date"));
    case varCurrency:
        return Variant(Currency{in.LE<std::int64_t>("Currency")});
    case varError:
        return Variant(AsErrorKind, in.LE<std::int32_t>("Error"));
    case varBoolean: {
        const std::uint8_t flag = in.U8("Boolean");
        // Only 0 and 1 are accepted, the two bytes the encoder writes.
        if (flag > 1) {
            Fail("Boolean byte " + std::to_string(flag));
        }
        return Variant(flag == 1);
    }
    case varString:
        // Unlike names, a String is bounded only by its 32-bit length and the bytes present, and
        // it is not checked as UTF-8.
        return Variant(std::string(in.Bytes("String", std::numeric_limits<std::uint32_t>::max())));
    case varOleStr:
        return DecodeOleStr(in);
    case varDispatch:
        // A dispatch arrives only as null, the one form the encoder sends.
        return Variant(DispatchPtr());
    default:
        // Offset() minus 2 points back at the kind word just read.
        Fail("unknown variant kind " + std::to_string(kind) + " at offset " +
             std::to_string(in.Offset() - 2));
    }
}

} // namespace

// ---- Frames -------------------------------------------------------------------------------

std::string EncodeFrame(FrameType type, std::uint32_t requestId, std::string_view payload,
                        std::uint32_t maxFrameSize) {
    // The length prefix counts the body, which is the header of version, type and request id plus
    // the payload, but not the length field itself.
    const std::size_t body = kBodyHeaderSize + payload.size();
    // The limit applies to the body, the same quantity DecodeFrame checks, so a frame that encodes
    // under a limit also decodes under it.
    if (body > maxFrameSize) {
        Fail("frame of " + std::to_string(body) + " bytes exceeds the limit of " +
             std::to_string(maxFrameSize));
    }
    std::string out;
    out.reserve(kLengthSize + body);
    PutLE(out, static_cast<std::uint32_t>(body));
    PutU8(out, kProtocolVersion);
    PutU8(out, static_cast<std::uint8_t>(type));
    PutLE(out, requestId);
    out.append(payload);
    return out;
}

// Returns 0 while the buffer does not hold a whole frame, so the caller can wait for more bytes.
// Otherwise it returns the bytes consumed, which the caller drops before decoding the next frame.
std::size_t DecodeFrame(std::string_view buffer, Frame& frame, std::uint32_t maxFrameSize) {
    if (buffer.size() < kLengthSize) {
        return 0;
    }
    Reader in(buffer);
    const auto body = in.LE<std::uint32_t>("frame length");
    // The length is checked before waiting for the body. A wrong length then fails at once, rather
    // than leaving the reader waiting for, or buffering, up to 4 GiB that may never come.
    if (body < kBodyHeaderSize) {
        Fail("frame length " + std::to_string(body) + " is shorter than the header");
    }
    if (body > maxFrameSize) {
        Fail("frame of " + std::to_string(body) + " bytes exceeds the limit of " +
             std::to_string(maxFrameSize));
    }
    if (in.Left() < body) {
        return 0;
    }
    const std::uint8_t version = in.U8("version");
    if (version != kProtocolVersion) {
        Fail("protocol version " + std::to_string(version) + " (this side speaks " +
             std::to_string(kProtocolVersion) + ")");
    }
    const std::uint8_t type = in.U8("frame type");
    // Any value from Hello to Error inclusive is accepted as a frame type.
    if (type < static_cast<std::uint8_t>(FrameType::Hello) ||
        type > static_cast<std::uint8_t>(FrameType::Error)) {
        Fail("unknown frame type " + std::to_string(type));
    }
    frame.type = static_cast<FrameType>(type);
    frame.requestId = in.LE<std::uint32_t>("request id");
    // The payload is copied out, so frame stays valid after the caller drops the buffer.
    frame.payload.assign(in.Take(body - kBodyHeaderSize, "payload"));
    return kLengthSize + body;
}

std::string FrameTypeName(FrameType type) {
    switch (type) {
    case FrameType::Hello:
        return "Hello";
    case FrameType::Welcome:
        return "Welcome";
    case FrameType::Call:
        return "Call";
    case FrameType::Result:
        return "Result";
    case FrameType::Error:
        return "Error";
    }
    // Reached only for a value outside the named types, such as an integer cast to FrameType.
    return "type " + std::to_string(static_cast<int>(type));
}

// ---- Variants -----------------------------------------------------------------------------

void EncodeVariant(std::string& out, const Variant& value) {
    EncodeValue(out, value, 0);
}

Variant DecodeVariant(std::string_view bytes) {
    Reader in(bytes);
    Variant value = DecodeValue(in, 0);
    // The buffer must hold exactly one variant and nothing after it.
    in.ExpectEnd("variant");
    return value;
}

// ---- Messages -----------------------------------------------------------------------------

std::string EncodeHello(const HelloMessage& message) {
    std::string out;
    // Each field is length-prefixed. DecodeHello reads them in this order, limits each to
    // kMaxNameSize and requires valid UTF-8.
    PutBytes(out, message.token);
    PutBytes(out, message.serverName);
    PutBytes(out, message.client);
    return out;
}

HelloMessage DecodeHello(std::string_view payload) {
    Reader in(payload);
    HelloMessage message;
    message.token = in.Name("token");
    message.serverName = in.Name("server name");
    message.client = in.Name("client description");
    in.ExpectEnd("greeting");
    return message;
}

std::string EncodeWelcome(const WelcomeMessage& message) {
    std::string out;
    PutBytes(out, message.serverClass);
    return out;
}

WelcomeMessage DecodeWelcome(std::string_view payload) {
    Reader in(payload);
    WelcomeMessage message;
    message.serverClass = in.Name("server class");
    in.ExpectEnd("welcome");
    return message;
}

std::string EncodeCall(DispatchKind kind, std::string_view member, std::span<const Variant> args) {
    std::string out;
    // A call payload is a kind byte, the member name and an argument count, then a flag byte and a
    // variant for each argument.
    PutU8(out, static_cast<std::uint8_t>(kind));
    PutBytes(out, member);
    PutLE(out, static_cast<std::uint32_t>(args.size()));
    for (const Variant& arg : args) {
        PutU8(out, arg.IsByRef() ? kByRefFlag : 0);
        EncodeValue(out, arg, 0);
    }
    return out;
}

CallMessage DecodeCall(std::string_view payload) {
    Reader in(payload);
    CallMessage message;
    const std::uint8_t kind = in.U8("call kind");
    // The call kind must be a nonzero combination of the three low bits, and it is cast to
    // DispatchKind as it stands.
    constexpr std::uint8_t kAllKinds = 1 | 2 | 4;
    if (kind == 0 || (kind & ~kAllKinds) != 0) {
        Fail("call kind " + std::to_string(kind));
    }
    message.kind = static_cast<DispatchKind>(kind);
    message.member = in.Name("member name");
    if (message.member.empty()) {
        Fail("call without a member name");
    }
    const auto count = in.LE<std::uint32_t>("argument count");
    // Each argument needs at least its flag byte and a two-byte kind. With 30 bytes left, at most
    // 10 arguments are accepted before anything is reserved.
    if (count > in.Left() / (1 + kMinVariantSize)) {
        Fail(std::to_string(count) + " arguments cannot fit in the " + std::to_string(in.Left()) +
             " bytes left");
    }
    message.args.reserve(count);
    message.byRef.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t flags = in.U8("argument flags");
        if ((flags & ~kKnownArgFlags) != 0) {
            Fail("argument flags " + std::to_string(flags));
        }
        // byRef and args grow together, one entry each per argument, so their indexes correspond.
        message.byRef.push_back((flags & kByRefFlag) != 0);
        message.args.push_back(DecodeValue(in, 0));
    }
    in.ExpectEnd("call");
    return message;
}

std::string EncodeResult(const ResultMessage& message) {
    std::string out;
    EncodeValue(out, message.result, 0);
    PutLE(out, static_cast<std::uint32_t>(message.outArgs.size()));
    for (const auto& [index, value] : message.outArgs) {
        // Out arguments are sent as index/value pairs, and the index is passed on as read.
        PutLE(out, index);
        EncodeValue(out, value, 0);
    }
    return out;
}

ResultMessage DecodeResult(std::string_view payload) {
    Reader in(payload);
    ResultMessage message;
    message.result = DecodeValue(in, 0);
    const auto count = in.LE<std::uint32_t>("out argument count");
    // Each pair takes a 4-byte index plus at least a 2-byte kind, hence the divisor 6.
    if (count > in.Left() / (4 + kMinVariantSize)) {
        Fail(std::to_string(count) + " out arguments cannot fit in the " +
             std::to_string(in.Left()) + " bytes left");
    }
    message.outArgs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto index = in.LE<std::uint32_t>("out argument index");
        message.outArgs.emplace_back(index, DecodeValue(in, 0));
    }
    in.ExpectEnd("result");
    return message;
}

std::string EncodeError(const ErrorMessage& message) {
    std::string out;
    PutBytes(out, message.className.substr(0, kMaxNameSize));
    // A message longer than the decoder takes is cut (keeping whole characters) rather
    // than turning the error into a protocol failure.
    constexpr std::size_t kCutMargin = 8;
    std::string text = RepairUtf8(message.message);
    // The text is repaired before the size test, so the test measures the bytes actually sent.
    // Cutting may split a character, and the second RepairUtf8 replaces the broken tail; the
    // 8-byte margin leaves room for the replacement to be longer than the bytes it replaces.
    if (text.size() > kMaxNameSize) {
        text = RepairUtf8(std::string_view(text).substr(0, kMaxNameSize - kCutMargin));
    }
    PutBytes(out, text);
    return out;
}

ErrorMessage DecodeError(std::string_view payload) {
    Reader in(payload);
    ErrorMessage message;
    message.className = in.Name("error class");
    // Bounded like a name, but taken as raw bytes first and checked for UTF-8 separately, with its
    // own message.
    message.message = std::string(in.Bytes("error message", kMaxNameSize));
    if (!IsValidUtf8(message.message)) {
        Fail("error message is not valid UTF-8");
    }
    in.ExpectEnd("error");
    return message;
}

} // namespace rpc
