/*
 * Turns a finished run into notice records but neither stores nor sends them. ParseReceivers reads
 * the job's receiver XML into TReceiver values, and NoticeText builds one message for the run.
 * NoticesFor pairs that message with each receiver's chosen channels through Notice, which turns
 * an empty address into a failed notice.
 */
#include "Notices.h"

#include "DateUtils.h"
#include "LibStrs.h"
#include "XmlHelpers.h"

namespace {

// Characters past the third are cut off before the flags are read; only positions 0 to 2 are ever
// tested.
constexpr std::size_t kMsgFlags = 3;

// A position beyond a short Msg counts as not chosen, so Msg="Y" sets only byMessage; only an
// upper-case Y means yes.
bool Flag(const std::string& msg, std::size_t index) {
    return msg.size() > index && msg[index] == 'Y';
}

TNoticeRecord Notice(const TJobRecord& job, const TRunRecord& run, const TReceiver& receiver,
                     const char* channel, const std::string& address, const std::string& text,
                     TDateTime now) {
    TNoticeRecord notice;
    notice.job = job.number;
    notice.run = run.id;
    notice.receiver = receiver.id;
    notice.channel = channel;
    notice.address = address;
    notice.created = now;
    // An empty address makes a failed notice whose text says what was missing, e.g. a short
    // message to receiver 7 without Mob reads "No mobile number for receiver 7: Job ..."; the
    // other channels say "address".
    if (address.empty()) {
        notice.state = kNoticeFailed;
        notice.text = std::string("No ") +
                      (std::string_view(channel) == kChannelSms ? "mobile number" : "address") +
                      " for receiver " + receiver.id + ": " + text;
    } else {
        notice.state = kNoticeNew;
        notice.text = text;
    }
    return notice;
}

} // namespace

std::vector<TReceiver> ParseReceivers(std::string_view text) {
    std::vector<TReceiver> receivers;
    const std::string trimmed(TrimBlanks(std::string(text)));
    if (trimmed.empty() || trimmed == "N") {
        return receivers;
    }
    // The declaration names GB2312 but the text already arrived as Unicode.
    const TXmlDocument document = LoadXmlText(trimmed);
    const TXmlNode root = document.DocumentElement();
    if (!root) {
        return receivers;
    }
    for (const TXmlNode& node : root.ChildNodes()) {
        // Only elements named R plus at least one more character count; text nodes, comments and a
        // bare R are skipped.
        if (!node.IsElement() || node.Name().size() < 2 || node.Name()[0] != 'R') {
            continue;
        }
        TReceiver receiver;
        receiver.id = TrimBlanks(GetAttr(node, "ID"));
        if (receiver.id.empty()) {
            continue;
        }
        receiver.name = GetAttr(node, "Name");
        receiver.mobile = TrimBlanks(GetAttr(node, "Mob"));
        receiver.mail = TrimBlanks(GetAttr(node, "Mail"));
        receiver.type = GetAttr(node, "Type");
        const std::string msg = GetAttr(node, "Msg").substr(0, kMsgFlags);
        receiver.byMessage = Flag(msg, 0);
        receiver.bySms = Flag(msg, 1);
        receiver.byMail = Flag(msg, 2);
        receivers.push_back(std::move(receiver));
    }
    return receivers;
}

std::string NoticeText(const TJobRecord& job, const TRunRecord& run,
                       const std::vector<TOutputRecord>& outputs) {
    std::string text = "Job " + job.number + " (" + job.program + ")";
    const std::string moment = FormatDateTime("YYYY/MM/DD hh:nn:ss", run.ended);
    // Every state other than Done is told as a failure, with the run's error as the reason.
    if (run.state != TJobState::Done) {
        return text + " failed at " + moment + ": " + run.error;
    }
    text += " done at " + moment;
    if (outputs.empty()) {
        return text;
    }
    text += ":";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Outputs are listed in the given order, e.g. two outputs give " done at <moment>: a.pdf,
        // b.xls".
        text += (i == 0 ? " " : ", ") + outputs[i].path;
    }
    return text;
}

std::vector<TNoticeRecord> NoticesFor(const TJobRecord& job, const TRunRecord& run,
                                      const std::vector<TOutputRecord>& outputs, TDateTime now) {
    std::vector<TNoticeRecord> notices;
    const std::string text = NoticeText(job, run, outputs);
    // Notices come out receiver by receiver in document order, and per receiver in the order
    // message, short message, e-mail; all share one text.
    for (const TReceiver& receiver : ParseReceivers(job.receivers)) {
        if (receiver.byMessage) {
            notices.push_back(Notice(job, run, receiver, kChannelMessage, receiver.id, text, now));
        }
        if (receiver.bySms) {
            notices.push_back(Notice(job, run, receiver, kChannelSms, receiver.mobile, text, now));
        }
        if (receiver.byMail) {
            notices.push_back(Notice(job, run, receiver, kChannelMail, receiver.mail, text, now));
        }
    }
    return notices;
}
