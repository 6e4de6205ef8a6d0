// The application server protocol's decoders: a byte stream cut into frames, each payload
// decoded as the message its frame type names. Whatever decodes must encode again and
// decode to the same bytes (after one pass, which settles float NaN payloads): a decoder
// that accepts something the encoder cannot reproduce would let the two sides disagree.
#include "FuzzInput.h"
#include "RpcCodec.h"

#include <cstdlib>
#include <string>

namespace {

// Small limit so the fuzzer reaches the size checks with short inputs.
constexpr std::uint32_t kFuzzFrameLimit = 1 << 16;

std::string Reencode(rpc::FrameType type, const std::string& payload) {
    switch (type) {
    case rpc::FrameType::Hello:
        return rpc::EncodeHello(rpc::DecodeHello(payload));
    case rpc::FrameType::Welcome:
        return rpc::EncodeWelcome(rpc::DecodeWelcome(payload));
    case rpc::FrameType::Call: {
        const rpc::CallMessage call = rpc::DecodeCall(payload);
        // By-reference flags travel as flags: rebuild them as references.
        std::vector<Variant> values = call.args;
        std::vector<Variant> args;
        for (std::size_t i = 0; i < values.size(); ++i) {
            args.push_back(call.byRef[i] ? Variant::ByRef(values[i]) : values[i]);
        }
        return rpc::EncodeCall(call.kind, call.member, args);
    }
    case rpc::FrameType::Result:
        return rpc::EncodeResult(rpc::DecodeResult(payload));
    case rpc::FrameType::Error:
        return rpc::EncodeError(rpc::DecodeError(payload));
    }
    return {};
}

void CheckFrame(const rpc::Frame& frame) {
    std::string once;
    try {
        once = Reencode(frame.type, frame.payload);
    } catch (const ERpcProtocolError&) {
        return; // refused: fine, as long as it was refused cleanly
    }
    const std::string twice = Reencode(frame.type, once);
    if (twice != once) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream = fuzz::AsText(data, size);
    for (;;) {
        rpc::Frame frame;
        std::size_t used = 0;
        try {
            used = rpc::DecodeFrame(stream, frame, kFuzzFrameLimit);
        } catch (const ERpcProtocolError&) {
            return 0;
        }
        if (used == 0) {
            return 0;
        }
        stream.remove_prefix(used);
        CheckFrame(frame);
        // A payload is also tried as a bare variant, the part every message shares.
        try {
            (void)rpc::DecodeVariant(frame.payload);
        } catch (const ERpcProtocolError&) {
        }
    }
}
