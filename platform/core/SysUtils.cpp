/*
 * Builds the platform's error objects and their message text, raises EOSError from the current
 * errno, and keeps one process-wide handler for user notices. The handler lives in an atomic
 * behind a function-local static, so it exists on first use and can be swapped or read from any
 * thread.
 */
#include "SysUtils.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::~Exception() = default;

void Exception::SetMessage(std::string message) {
    message_ = std::move(message);
}

std::string Exception::ClassName() const {
    return "Exception";
}

ECodedError::ECodedError(std::string message, int errorCode)
    : Exception(std::move(message)), errorCode_(errorCode) {}

EOleSysError::EOleSysError(std::string message, int errorCode)
    : EOleError(std::move(message)), errorCode_(errorCode) {}

EDBEngineError::EDBEngineError(std::string message, std::vector<Entry> errors)
    : Exception(std::move(message)), errors_(std::move(errors)) {}

// Valid indexes run from 0 to ErrorCount() - 1; any other raises EListError instead of reading
// past the vector.
const EDBEngineError::Entry& EDBEngineError::Errors(int index) const {
    if (index < 0 || index >= ErrorCount()) {
        throw EListError("Error entry index out of bounds (" + std::to_string(index) + ")");
    }
    return errors_[static_cast<std::size_t>(index)];
}

std::string SysErrorMessage(int errorCode) {
    // The GNU strerror_r returns a pointer that may or may not point at the buffer.
    char buffer[256] = {};
    // The std::string is built from the returned pointer before buffer leaves scope, so the result
    // never refers to the local array.
    return strerror_r(errorCode, buffer, sizeof buffer);
}

void RaiseLastOSError(const std::string& context) {
    // errno is read first because building the message strings may change it. With context "open"
    // and code 2 the text starts "open: System Error.  Code: 2.".
    const int code = errno;
    std::string message =
        "System Error.  Code: " + std::to_string(code) + ".\n" + SysErrorMessage(code);
    if (!context.empty()) {
        message = context + ": " + message;
    }
    throw EOSError(std::move(message), code);
}

namespace {
std::atomic<UserNoticeHandler>& NoticeHandler() {
    static std::atomic<UserNoticeHandler> handler{nullptr};
    return handler;
}
} // namespace

UserNoticeHandler SetUserNoticeHandler(UserNoticeHandler handler) {
    // exchange hands back the previous handler so a caller can restore it; passing nullptr turns
    // notices off.
    return NoticeHandler().exchange(handler);
}

void ShowUserNotice(const std::string& message) {
    if (UserNoticeHandler handler = NoticeHandler().load(); handler != nullptr) {
        handler(message);
    }
}
