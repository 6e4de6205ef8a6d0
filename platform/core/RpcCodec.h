// The wire format of the application server protocol (docs/protocol.md): length-prefixed
// frames and the messages inside them, with a variant encoding that keeps every kind,
// array bound and dimension. Pure bytes in, bytes out: no sockets here, so the decoder can
// be tested and fuzzed on its own. Every decoder is strict: anything that is not exactly a
// well-formed frame or message raises ERpcProtocolError with a reason.
#pragma once

#include "Dispatch.h"
#include "SysUtils.h"
#include "Variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A malformed, oversized or unexpected frame or message.
STEWARD_DECLARE_EXCEPTION(ERpcProtocolError, EOleError);

namespace rpc {

inline constexpr std::uint8_t kProtocolVersion = 1;
// The length prefix (body size, little-endian).
inline constexpr std::size_t kLengthSize = 4;
// Version, frame type and request id at the start of every body.
inline constexpr std::size_t kBodyHeaderSize = 6;
// Largest body either side accepts unless told otherwise. Decoding can expand a body by
// about 25 times (a two-byte Empty becomes a whole variant), so this also bounds memory.
inline constexpr std::uint32_t kDefaultMaxFrameSize = 8u << 20;
// Arrays nested deeper than this are refused (the decoder recurses once per level).
inline constexpr int kMaxNesting = 32;

enum class FrameType : std::uint8_t {
    Hello = 1,   // client → server: token, server object name
    Welcome = 2, // server → client: the greeting was accepted
    Call = 3,    // client → server: a late-bound call on the connection's server object
    Result = 4,  // server → client: result value and by-reference arguments
    Error = 5,   // server → client: error class name and message
};

struct Frame {
    FrameType type = FrameType::Error;
    std::uint32_t requestId = 0;
    std::string payload;
};

// A whole frame: length prefix, header and payload. Raises ERpcProtocolError when the body
// would exceed maxFrameSize.
std::string EncodeFrame(FrameType type, std::uint32_t requestId, std::string_view payload,
                        std::uint32_t maxFrameSize = kDefaultMaxFrameSize);

// Takes the first complete frame off the front of buffer. Returns the number of bytes it
// used and fills frame, or 0 when the buffer holds only part of a frame so far. Raises
// ERpcProtocolError for a length below the header, above maxFrameSize (before waiting for
// the rest), another protocol version or an unknown frame type.
std::size_t DecodeFrame(std::string_view buffer, Frame& frame,
                        std::uint32_t maxFrameSize = kDefaultMaxFrameSize);

// ---- Variants -----------------------------------------------------------------------------

// Appends the encoding of value (a by-reference variant is encoded as its target). Raises
// ERpcProtocolError for an object (objects do not travel), an OLE string that is not valid
// UTF-16, or arrays nested deeper than kMaxNesting.
void EncodeVariant(std::string& out, const Variant& value);
// One variant that must fill the whole of bytes.
Variant DecodeVariant(std::string_view bytes);

// ---- Messages -----------------------------------------------------------------------------

struct HelloMessage {
    std::string token;      // the shared secret; empty when the client has none
    std::string serverName; // ProgID of the server object the connection works with
    std::string client;     // free text for the server's log: program and host
};

struct CallMessage {
    DispatchKind kind = DispatchKind::Method;
    std::string member;
    std::vector<Variant> args; // values of the arguments (by-reference ones dereferenced)
    std::vector<bool> byRef;   // one flag per argument: its new value comes back
};

struct ResultMessage {
    Variant result;
    // (argument index, value) for every by-reference argument of the call.
    std::vector<std::pair<std::uint32_t, Variant>> outArgs;
};

struct ErrorMessage {
    std::string className; // e.g. "EOleError"
    std::string message;
};

struct WelcomeMessage {
    std::string serverClass; // class name of the server object made for the connection
};

std::string EncodeHello(const HelloMessage& message);
HelloMessage DecodeHello(std::string_view payload);
std::string EncodeWelcome(const WelcomeMessage& message);
WelcomeMessage DecodeWelcome(std::string_view payload);
// args may hold by-reference variants: their targets are encoded and flagged.
std::string EncodeCall(DispatchKind kind, std::string_view member, std::span<const Variant> args);
CallMessage DecodeCall(std::string_view payload);
std::string EncodeResult(const ResultMessage& message);
ResultMessage DecodeResult(std::string_view payload);
std::string EncodeError(const ErrorMessage& message);
ErrorMessage DecodeError(std::string_view payload);

// A text for logs: the frame type's name ("Call"), or "type N" for an unknown one.
std::string FrameTypeName(FrameType type);

} // namespace rpc
