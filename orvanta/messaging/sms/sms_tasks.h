// The SMS page's tasks on a worker thread: send in text or PDU mode, delete one or all messages, read one
// message, the newly arrived ones or the whole SIM storage. Each step shows its comment line in the data view
// and goes through the AT channel, one transaction at a time; the send holds the channel from "AT+CMGS" to
// the module's answer after Ctrl+Z, so no other command can fall into the message after the ">" prompt.
#pragma once

#include "orvanta/core/display_sink.h"
#include "orvanta/core/send_and_wait.h"
#include "orvanta/messaging/sms/sms_reply.h"

#include <functional>
#include <string>
#include <vector>

namespace corv {

class SendEngine;

struct SmsLink {
    AtChannel* channel = nullptr;
    SendEngine* engine = nullptr;
    DisplayTextFn display;  // comment lines; empty: DisplayText
    int family = 0;         // module family 0, 1, 2
    int subtype = 0;        // family 1's subtype
};

enum class SmsTaskResult { Done, Failed, Cancelled };

// How a task ended and the message box text it ends with (empty: none).
struct SmsTaskReport {
    SmsTaskResult result = SmsTaskResult::Failed;
    std::string message;
};

struct SmsSendRequest {
    int type = 0;       // SmsType
    int inputMode = 0;  // SmsInputMode
    std::string content;
    std::string receiver;
};

// The send status of a message refused before anything went to the module.
inline constexpr const char* kSmsNotSent = "Not sent";

// `status` gets the texts of the send status ("Sending......", "Send finished", kSmsNotSent for a message
// refused before it went out, empty after a send that failed on its way). A message counts as sent when the
// module answered "+CMGS:" and OK after Ctrl+Z.
SmsTaskReport RunSmsSend(const SmsLink& link, const RunningFlag* running, const SmsSendRequest& request,
                         const std::function<void(const std::string&)>& status);

// Deletes the message at `index` (0 to 500).
SmsTaskReport RunSmsDelete(const SmsLink& link, const RunningFlag* running, int index);
SmsTaskReport RunSmsDeleteAll(const SmsLink& link, const RunningFlag* running);

struct SmsReadRequest {
    int type = 0;
    bool pduChecked = false;  // the "PDU" read mode
};

// Called for each message read, on the worker; for a single message it returns once the user has seen it.
using SmsRowSink = std::function<void(const SmsMessageRow& row)>;

SmsTaskReport RunSmsRead(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request, int index,
                         const SmsRowSink& show);
SmsTaskReport RunSmsReadNew(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request,
                            const std::vector<int>& indexes, const SmsRowSink& show);
// `clearList` empties the page's list before the listing; `append` adds each entry as it arrives.
SmsTaskReport RunSmsReadAll(const SmsLink& link, const RunningFlag* running, const SmsReadRequest& request,
                            const SmsRowSink& append, const std::function<void()>& clearList);

// The unsent-messages dialog's tasks. The read lists the messages stored unsent in PDU mode ("AT+CMGL=2") and
// hands each entry, decoded, to `append` as it arrives; the send sends the stored message at `index` with
// "AT+CMSS". Their failure messages:
inline constexpr const char* kUnsentReadFailedText = "Fail to read messages!";
inline constexpr const char* kUnsentSendFailedText = "Fail to send messages!";
SmsTaskReport RunUnsentRead(const SmsLink& link, const RunningFlag* running, const SmsRowSink& append);
SmsTaskReport RunUnsentSend(const SmsLink& link, const RunningFlag* running, int index);

}  // namespace corv
