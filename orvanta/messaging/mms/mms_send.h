// Sending one MMS through the module's own MMS client: network checks, the PDP context, the MMS centre, the
// message (recipients, title, a text file and a picture uploaded into the module's RAM file system), the send
// and the clean-up of everything set up on the module. Every command goes through the AT channel with a
// comment line before it; the page shows the step on its progress bar.
#pragma once

#include "orvanta/core/display_sink.h"
#include "orvanta/core/send_and_wait.h"
#include "platform/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

class SendEngine;
class SharedRxBuffers;

struct MmsRequest {
    std::string apn, user, password;
    std::string phone, cc, bcc;
    std::string mmscUrl, proxy, port;
    std::string title;
    std::string titleCharset;  // "ASCII", "UTF8", "UCS2", "GBK"
    std::filesystem::path file1;
    std::string textCharset;
    std::filesystem::path file2;
};

// The character-set name of a combo index, empty for none.
std::string MmsCharsetName(int index);

// What the Send button does with the page's values.
struct MmsSendDecision {
    enum Kind { Refuse, Start, Ask } kind = Refuse;
    std::string text;  // the message (Refuse) or the question (Ask)
};
MmsSendDecision DecideMmsSend(const MmsRequest& request);

// The values go into quoted AT parameters: a quote or a control character would end the parameter or the
// command line. The message naming the first field that cannot be sent (the title also when its character type
// cannot hold it), or nothing.
std::optional<std::string> CheckMmsFields(const MmsRequest& request);

// The title as AT+JMMSEDIT=4 carries it in the character type chosen for it: "ASCII" and "UTF8" as the text's
// bytes, "UCS2" as four hex digits per UTF-16 unit (high byte first), "GBK" in that code page; no type chosen
// leaves the bytes as they are. A character the type has no code for is an error naming it and its position.
Result<std::string> EncodeMmsTitle(std::string_view title, std::string_view charset);

// The result field of "+JMMSEND: <result>,...": true when it is 0.
bool MmsSendSucceeded(const std::string& reply);

struct MmsLink {
    AtChannel* channel = nullptr;
    SendEngine* engine = nullptr;
    SharedRxBuffers* buffers = nullptr;
    DisplayTextFn display;  // comment lines; empty: DisplayText
    // Progress bar position (0..100) and text; `visible` false hides the bar.
    std::function<void(int position, const std::string& text, bool visible)> progress;
};

struct MmsRun {
    bool sent = false;
    bool contextActive = false;
    bool file1Uploaded = false;
    bool file2Uploaded = false;
    bool draftEdited = false;  // recipients, title or attachments went into the module's message
    // Why the send failed, when the module's replies do not tell it (a file that cannot be read).
    std::string failure;
};

// Runs the whole send on the calling (worker) thread; `running` is the busy flag, whose clearing cancels
// the waits. The clean-up always runs. True when the module reported the message sent.
MmsRun RunMmsSend(const MmsLink& link, const RunningFlag* running, const MmsRequest& request);

// mms_config.ini in the param folder, section "MMS".
struct MmsSettings {
    std::string mmscUrl, proxy, port, phone, cc, bcc, title;
    int titleType = 0;
    int textFileType = 0;
    std::string textPath, picturePath;  // written only
};
MmsSettings LoadMmsSettings(const std::filesystem::path& file);
Status SaveMmsSettings(const std::filesystem::path& file, const MmsSettings& settings);

}  // namespace corv
