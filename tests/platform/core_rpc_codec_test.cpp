// The wire format: every variant kind and array shape survives a round trip unchanged, and
// every malformed input is refused with a reason instead of crashing or allocating wildly.
#include "RpcCodec.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using rpc::FrameType;

// Each int becomes one byte, so the tests can spell raw wire input; values above 127 wrap into a
// signed char.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// A little-endian 32-bit field: U32(1000) gives E8 03 00 00.
std::string U32(std::uint32_t value) {
    return Bytes({static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF), static_cast<int>(value >> 24)});
}

// A little-endian 16-bit field, the width of a kind tag.
std::string U16(std::uint16_t value) {
    return Bytes({value & 0xFF, value >> 8});
}

// A kind tag followed by its payload.
std::string Kind(TVarType kind, std::string payload = {}) {
    return U16(kind) + payload;
}

// Encodes and then decodes with nothing in between, so any loss shows up in ExpectSame.
Variant RoundTrip(const Variant& value) {
    std::string bytes;
    rpc::EncodeVariant(bytes, value);
    return rpc::DecodeVariant(bytes);
}

// Arrays are compared by dimension count, by each dimension's bounds (numbered from 1) and element
// by element, recursing into nested arrays. Other values use == and print both sides on failure.
void ExpectSame(const Variant& expected, const Variant& actual) {
    ASSERT_EQ(VarType(actual), VarType(expected)) << VarTypeName(VarType(expected));
    if (VarIsArray(expected)) {
        const VarArrayData& a = *expected.ArrayData();
        const VarArrayData& b = *actual.ArrayData();
        ASSERT_EQ(a.DimCount(), b.DimCount());
        for (int dim = 1; dim <= a.DimCount(); ++dim) {
            EXPECT_EQ(a.Bounds(dim).low, b.Bounds(dim).low);
            EXPECT_EQ(a.Bounds(dim).high, b.Bounds(dim).high);
        }
        ASSERT_EQ(a.ElementCount(), b.ElementCount());
        for (std::size_t i = 0; i < a.ElementCount(); ++i) {
            ExpectSame(a.Elements()[i], b.Elements()[i]);
        }
        return;
    }
    EXPECT_TRUE(expected == actual) << VarToStr(expected) << " != " << VarToStr(actual);
}

TEST(RpcCodecTest, EveryScalarKindKeepsItsKindAndValue) {
    // One value per scalar kind, including a narrow string whose bytes must not be converted, a
    // UTF-16 string holding a surrogate pair, and a null dispatch pointer.
    const std::vector<Variant> values = {
        Variant(),
        Variant(VarNullValue),
        Variant(std::int8_t{-5}),
        Variant(std::uint8_t{200}),
        Variant(std::int16_t{-300}),
        Variant(std::uint16_t{60000}),
        Variant(std::int32_t{-2'000'000'000}),
        Variant(std::uint32_t{4'000'000'000u}),
        Variant(std::int64_t{-9'000'000'000'000'000'000}),
        Variant(1.5f),
        Variant(0.1),
        Variant(Currency{-12345}),
        Variant::FromDate(45351.75),
        Variant(AsErrorKind, -2147352567),
        Variant(true),
        Variant(false),
        Variant(std::string("code page bytes \xB2\xE2 kept as they are")),
        Variant(u"方案 \U0001F600 ok"),
        Variant(DispatchPtr()),
    };
    for (const Variant& value : values) {
        SCOPED_TRACE(VarTypeName(VarType(value)));
        ExpectSame(value, RoundTrip(value));
    }
    // Bit patterns survive, not only values that compare equal.
    const double negativeZero = RoundTrip(Variant(-0.0)).AsDouble();
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(RpcCodecTest, ArraysKeepBoundsDimensionsElementKindsAndNesting) {
    Variant conditions = VarArrayCreate({1, 3}, varVariant); // the condition sections use 1
    conditions[1] = "sp01";
    conditions[2] = VarArrayOf({Variant(4), "A", "B"});
    conditions[3] = Variant::FromDate(45000);
    // {0, 1, 5, 7} makes two dimensions, 0..1 and 5..7, so At(1, 7) is the last element.
    Variant grid = VarArrayCreate({0, 1, 5, 7}, varVariant); // rows of names and values
    grid.At(0, 5) = "Sys001";
    grid.At(1, 7) = Variant(std::int16_t{3});
    // Integer elements with a negative low bound: -2..0.
    Variant typed = VarArrayCreate({-2, 0}, varInteger);
    typed[-1] = 42;
    // A high bound one below the low bound gives an array of zero elements.
    const Variant empty = VarArrayCreate({0, -1}, varVariant);
    // Four levels of arrays, one element each.
    const Variant deep = VarArrayOf({VarArrayOf({VarArrayOf({VarArrayOf({"leaf"})})})});

    for (const Variant& value : {conditions, grid, typed, empty, deep}) {
        ExpectSame(value, RoundTrip(value));
    }
}

TEST(RpcCodecTest, MessagesCarryNamesArgumentsAndOutValues) {
    Variant out = "before";
    // ByRef makes the middle argument a reference to out.
    const std::vector<Variant> args = {Variant("ADMMB"), Variant::ByRef(out),
                                       VarArrayOf({1, 2, 3})};
    const rpc::CallMessage call =
        rpc::DecodeCall(rpc::EncodeCall(DispatchKind::Method, "CheckValue", args));
    EXPECT_EQ(call.member, "CheckValue");
    EXPECT_EQ(call.kind, DispatchKind::Method);
    ASSERT_EQ(call.args.size(), 3u);
    // The byRef flags keep the position of the reference argument.
    EXPECT_EQ(call.byRef, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(call.args[1].AsString(), "before"); // a reference travels as its value
    ExpectSame(args[2], call.args[2]);

    // One out value, for argument index 1, holding an array.
    rpc::ResultMessage result{Variant(true), {{1, VarArrayOf({"row", 7})}}};
    const rpc::ResultMessage back = rpc::DecodeResult(rpc::EncodeResult(result));
    EXPECT_TRUE(back.result.AsBoolean());
    ASSERT_EQ(back.outArgs.size(), 1u);
    EXPECT_EQ(back.outArgs[0].first, 1u);
    ExpectSame(result.outArgs[0].second, back.outArgs[0].second);

    const rpc::ErrorMessage error =
        rpc::DecodeError(rpc::EncodeError({"EConvertError", "'abc' is not a valid integer value"}));
    EXPECT_EQ(error.className, "EConvertError");
    EXPECT_EQ(error.message, "'abc' is not a valid integer value");

    const rpc::HelloMessage hello =
        rpc::DecodeHello(rpc::EncodeHello({"s3cret", "ReportCounterS.dmReportCounter", "me"}));
    EXPECT_EQ(hello.token, "s3cret");
    EXPECT_EQ(hello.serverName, "ReportCounterS.dmReportCounter");
}

TEST(RpcCodecTest, AnErrorMessageTooLongForTheDecoderIsCutNotRefused) {
    // 200,000 characters go in. The decoded message keeps more than 60,000 but fewer than all of
    // them, so the text is shortened on the way instead of failing the decode.
    const std::string longText(200'000, 'x');
    const rpc::ErrorMessage back = rpc::DecodeError(rpc::EncodeError({"EOleError", longText}));
    EXPECT_GT(back.message.size(), 60'000u);
    EXPECT_LT(back.message.size(), longText.size());
}

TEST(RpcCodecTest, FramesAreTakenWholeFromAStream) {
    // A Call with request id 7 and payload abc, then an empty Result, sent as two frames in one
    // stream.
    const std::string first = rpc::EncodeFrame(FrameType::Call, 7, "abc");
    const std::string second = rpc::EncodeFrame(FrameType::Result, 8, "");
    const std::string stream = first + second;
    rpc::Frame frame;
    // Any proper prefix of a frame is "not yet", never an error.
    for (std::size_t size = 0; size < first.size(); ++size) {
        // DecodeFrame returns 0 for an incomplete frame and otherwise the number of bytes it
        // consumed.
        EXPECT_EQ(rpc::DecodeFrame(std::string_view(stream).substr(0, size), frame), 0u) << size;
    }
    ASSERT_EQ(rpc::DecodeFrame(stream, frame), first.size());
    EXPECT_EQ(frame.type, FrameType::Call);
    EXPECT_EQ(frame.requestId, 7u);
    EXPECT_EQ(frame.payload, "abc");
    // Decoding resumes right after the first frame's length.
    ASSERT_EQ(rpc::DecodeFrame(std::string_view(stream).substr(first.size()), frame),
              second.size());
    EXPECT_EQ(frame.type, FrameType::Result);
    EXPECT_EQ(frame.requestId, 8u);
}

// Each level is a varVariant array with one dimension 0..0, whose single element is the next
// level, and varEmpty ends the innermost one. Nested(n) is therefore n arrays deep.
std::string Nested(int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) {
        bytes += Kind(varArray | varVariant, Bytes({1}) + U32(0) + U32(0));
    }
    return bytes + Kind(varEmpty);
}

TEST(RpcCodecTest, MalformedFramesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::string header = Bytes({rpc::kProtocolVersion, 3}) + U32(1);
    // A frame is a 32-bit length, then a version byte, a type byte and a 32-bit request id, so the
    // header is 6 bytes and a length of 3 falls below it.
    const std::vector<Case> cases = {
        {"length below the header", U32(3) + "abc", "shorter than the header"},
        // Refused from the prefix alone: nothing waits for (or allocates) 4 GB.
        {"oversized length", U32(0xFFFFFFF0u), "exceeds the limit"},
        {"other version", U32(6) + Bytes({2, 3}) + U32(1), "protocol version 2"},
        {"unknown frame type", U32(6) + Bytes({rpc::kProtocolVersion, 9}) + U32(1),
         "unknown frame type 9"},
        {"frame type zero", U32(6) + Bytes({rpc::kProtocolVersion, 0}) + U32(1),
         "unknown frame type 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rpc::Frame frame;
        try {
            // The decode result is ignored. Only a thrown ERpcProtocolError whose message holds
            // the expected reason passes.
            rpc::DecodeFrame(c.bytes, frame);
            ADD_FAILURE() << "accepted";
        } catch (const ERpcProtocolError& error) {
            EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
        }
    }
}

TEST(RpcCodecTest, MalformedVariantsAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // One dimension, 0..0, holding a single element.
    const std::string bounds1 = Bytes({1}) + U32(0) + U32(0); // one dimension 0..0
    // 0x55 is reported in decimal, as 85. A length of 0x40000000 16-bit units would need 2 GiB,
    // and 65536 x 65536 is 4,294,967,296 elements. A low bound of 0x80000000 is INT_MIN as a
    // signed bound, so 0x80000000..0 spans 2,147,483,649 elements. 0..999,999 is a million
    // elements but carries the bytes of only one.
    const std::vector<Case> cases = {
        {"empty input", "", "truncated variant kind"},
        {"truncated integer", Kind(varInteger, Bytes({1, 2})), "truncated Integer"},
        {"unknown kind", Kind(0x55), "unknown variant kind 85"},
        {"reference kind", Kind(varByRef | varVariant), "unknown variant kind"},
        {"boolean not 0 or 1", Kind(varBoolean, Bytes({2})), "Boolean byte 2"},
        {"string longer than the input", Kind(varString, U32(1000) + "abc"), "truncated String"},
        {"OLE string longer than the input", Kind(varOleStr, U32(0x40000000) + "ab"),
         "truncated OLE string"},
        {"lone high surrogate", Kind(varOleStr, U32(1) + U16(0xD83D)), "unpaired surrogate"},
        {"lone low surrogate", Kind(varOleStr, U32(2) + U16(0xDE00) + U16('a')),
         "unpaired surrogate"},
        {"no dimensions", Kind(varArray | varVariant, Bytes({0})), "array of 0 dimensions"},
        {"bounds that cross", Kind(varArray | varVariant, Bytes({1}) + U32(5) + U32(2)),
         "bounds 5..2 are invalid"},
        // 65536 x 65536 elements would be gigabytes: refused from the bounds alone.
        {"gigabyte bounds",
         Kind(varArray | varVariant, Bytes({2}) + U32(0) + U32(65535) + U32(0) + U32(65535)),
         "more than"},
        {"lowest low bound", Kind(varArray | varVariant, Bytes({1}) + U32(0x80000000u) + U32(0)),
         "more than"},
        {"more elements than bytes",
         Kind(varArray | varVariant, Bytes({1}) + U32(0) + U32(999'999)) + Kind(varEmpty),
         "cannot fit"},
        {"unknown element kind", Kind(varArray | 0x55, bounds1 + Kind(varEmpty)), "element kind"},
        {"nesting 10,000 deep", Nested(10'000), "nested deeper"},
        {"bytes after the value", Kind(varNull) + "x", "unexpected bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            rpc::DecodeVariant(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ERpcProtocolError& error) {
            EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
        }
    }
    // Just inside the nesting limit is fine.
    EXPECT_EQ(VarArrayDimCount(rpc::DecodeVariant(Nested(rpc::kMaxNesting))), 1);
}

TEST(RpcCodecTest, MalformedMessagesAreRefused) {
    // A call is a kind byte, a 32-bit member length with the member's bytes, a 32-bit argument
    // count, and then a flag byte plus a variant for each argument. value is the smallest variant,
    // an empty one.
    const std::string value = Kind(varEmpty);
    const std::vector<std::pair<const char*, std::string>> calls = {
        {"kind zero", Bytes({0}) + U32(1) + "X" + U32(0)},
        {"unknown kind bits", Bytes({9}) + U32(1) + "X" + U32(0)},
        {"empty member", Bytes({1}) + U32(0) + U32(0)},
        {"member not UTF-8", Bytes({1}) + U32(1) + "\xFF" + U32(0)},
        {"argument count beyond the input", Bytes({1}) + U32(1) + "X" + U32(1'000'000)},
        {"unknown argument flag", Bytes({1}) + U32(1) + "X" + U32(1) + Bytes({4}) + value},
        {"missing argument", Bytes({1}) + U32(1) + "X" + U32(2) + Bytes({0}) + value},
    };
    // Each call breaks one field: kind 0 or 9, an empty or non-UTF-8 member, a count of 1,000,000
    // with no bytes after it, flag 4, or a count of 2 with only one argument.
    for (const auto& [name, bytes] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(rpc::DecodeCall(bytes), ERpcProtocolError);
    }
    // A result that promises five out values and carries none.
    EXPECT_THROW(rpc::DecodeResult(value + U32(5)), ERpcProtocolError);
    // A hello cut off after its first string.
    EXPECT_THROW(rpc::DecodeHello(U32(1) + "a"), ERpcProtocolError);
    // An error whose message bytes are not valid UTF-8.
    EXPECT_THROW(rpc::DecodeError(U32(1) + "E" + U32(2) + "\xC3("), ERpcProtocolError);
}

// A live server object. A null DispatchPtr round-trips above, but encoding this object throws.
class Unsendable : public TAutoObject {
public:
    Unsendable() : TAutoObject("Test.Unsendable") {}
};

TEST(RpcCodecTest, WhatCannotTravelIsRefusedWhenSent) {
    std::string out;
    EXPECT_THROW(rpc::EncodeVariant(out, Variant(MakeDispatch<Unsendable>())), ERpcProtocolError);
    // A lone high surrogate is refused at encoding, as it is at decoding.
    EXPECT_THROW(rpc::EncodeVariant(out, Variant(std::u16string(1, u'\xD800'))), ERpcProtocolError);
    Variant deep = "leaf";
    // Wrapping the leaf kMaxNesting + 1 times gives one level more than Nested(kMaxNesting), which
    // decodes.
    for (int i = 0; i <= rpc::kMaxNesting; ++i) {
        deep = VarArrayOf({deep});
    }
    EXPECT_THROW(rpc::EncodeVariant(out, deep), ERpcProtocolError);
    // The last argument caps the payload size: 100 bytes against a limit of 50.
    EXPECT_THROW(rpc::EncodeFrame(FrameType::Call, 1, std::string(100, 'x'), 50),
                 ERpcProtocolError);
}

} // namespace
