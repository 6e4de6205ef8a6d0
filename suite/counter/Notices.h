// The notices a finished run owes its receivers. The receiver text travels with the job as
// the notification dialog wrote it: "N", or an XML document whose root holds one element per
// receiver (R1, R2, ...) with ID, Name, Mob, Mail, Type and Msg (three Y/N characters: system
// message, short message, e-mail).
#pragma once

#include "ServerStore.h"

#include <string>
#include <string_view>
#include <vector>

struct TReceiver {
    std::string id;
    std::string name;
    std::string mobile;
    std::string mail;
    std::string type;
    bool byMessage = false;
    bool bySms = false;
    bool byMail = false;
};

inline constexpr const char* kChannelMessage = "message";
inline constexpr const char* kChannelSms = "sms";
inline constexpr const char* kChannelMail = "mail";
inline constexpr const char* kNoticeNew = "new";
inline constexpr const char* kNoticeFailed = "failed";

// "N", an empty text and a text that is not XML give nobody; elements without an ID are
// passed over.
std::vector<TReceiver> ParseReceivers(std::string_view text);

// What a run tells: "Job <number> (<program>) done at <moment>: <outputs>" or "... failed at
// <moment>: <reason>".
std::string NoticeText(const TJobRecord& job, const TRunRecord& run,
                       const std::vector<TOutputRecord>& outputs);

// One notice per receiver and chosen channel. A short message without a mobile number or an
// e-mail without an address is kept as a failed notice that says so, so the administrator
// sees why nobody was told.
std::vector<TNoticeRecord> NoticesFor(const TJobRecord& job, const TRunRecord& run,
                                      const std::vector<TOutputRecord>& outputs, TDateTime now);
