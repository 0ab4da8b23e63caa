/*
 * Sends one MMS by driving a module through AT commands, with helpers that check the values,
 * encode the title, read the send result and keep the page's settings in a profile file.
 * RunMmsSend encodes the title and reads both attachments first, then runs its commands in a fixed
 * order through MmsSession; a required step that fails ends the sequence. The flags in MmsRun
 * record what has been set up on the module so far, and the clean-up after the sequence works from
 * them. The context must be active before the MMS settings refer to it, and recipients, title and
 * attachments must be in the message before the send command.
 */
#include "orvanta/messaging/mms/mms_send.h"

#include "orvanta/core/display_secrets.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/rx_buffers_sink.h"
#include "orvanta/core/send_engine.h"
#include "platform/bounded_file.h"
#include "platform/profile.h"
#include "platform/utf.h"

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

namespace corv {
namespace {

using Clock = std::chrono::steady_clock;

// MmsCharsetName finds a name by its position here and has the count 4 written into its range
// check, so a longer or shorter list needs a change there too.
constexpr const char* kCharsets[] = {"ASCII", "UTF8", "UCS2", "GBK"};

// An attachment larger than this is no MMS part: it is refused before it is read.
constexpr std::size_t kMaxAttachmentBytes = 16u << 20;

bool SendableValue(const std::string& value)
{
    // Taking each byte as unsigned lets the bytes of multi-byte UTF-8 characters (0x80 and up)
    // pass; as signed chars they would be negative and fall under 0x20. An empty value passes.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
    return true;
}

// The complete lines of a received text (CR and LF as line ends).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // CR LF would give an empty line between the two characters; it is dropped, so
            // "\r\nOK\r\n" yields the single line "OK".
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text after the last line end is left out, so a line still being received is not judged
    // half-read.
    return lines;
}

// Ties the link and the busy flag together for one run, so that each command is a single call. It
// keeps a reference and a raw pointer and owns neither: both must outlive the session.
class MmsSession {
public:
    MmsSession(const MmsLink& link, const RunningFlag* running) : m_link(link), m_running(running) {}

    void Note(const std::string& text)
    {
        if (m_link.display)
            m_link.display(DISPLAY_NOTE, text);
        else
            DisplayText(DISPLAY_NOTE, text);
    }
    void Bar(int position, const std::string& text = {}, bool visible = true)
    {
        if (m_link.progress)
            m_link.progress(position, text, visible);
    }
    // Shows the note, sends the command and waits up to `seconds` for the expected text. Only a
    // result of 1 counts as success; the caller sees every other result alike as false. The reply
    // is handed over on failure too, and an empty note shows no comment line.
    bool Step(const std::string& note, const std::string& command, const char* expected, int seconds,
              std::string* reply = nullptr)
    {
        if (!note.empty())
            Note(note);
        std::string got;
        bool ok = m_link.channel->SendAndWaitFor(command, seconds, m_running, &got, expected) == 1;
        if (reply)
            *reply = got;
        return ok;
    }
    // For clean-up commands: waits up to 3000 ms for OK or ERROR and drops the outcome, so one
    // failing command does not keep the next from going out.
    void Quiet(const std::string& note, const std::string& command)
    {
        Note(note);
        m_link.channel->SendAndWaitCallback(m_running, command, nullptr, "OK", "ERROR",
                                            std::chrono::milliseconds(3000));
    }

    // Uploads a file, read beforehand, into the module's RAM file system. *uploaded turns true once the module
    // said CONNECT: from then on the clean-up deletes the file. No byte of the file goes out without that CONNECT.
    bool Upload(const std::filesystem::path& path, const std::string& bytes, bool* uploaded)
    {
        const std::string name = path.filename().string();
        // Held over the command, the raw bytes and the closing reply, so that no other user of
        // this lock can slip a command into the file data.
        CriticalSectionLock hold(m_link.channel->TransactionLock());
        // The announced size comes from the same buffer that is sent below, so the two agree even
        // if the file on disk has changed since it was read.
        if (!Step("/* Upload a file to RAM */",
                  "AT+JFUPL=\"RAM:" + name + "\"," + std::to_string(bytes.size()) + ",300,1", "CONNECT", 10))
            return false;
        *uploaded = true;
        // Drops the text received up to CONNECT, so the loop below judges only what answers the
        // data. It has to come before SendBytes, or it could throw that answer away.
        m_link.buffers->ClearRxText();
        if (!m_link.engine->SendBytes(bytes))
            return false;
        auto lastByte = Clock::now();
        std::string reply;
        for (;;) {
            // A null flag means the upload cannot be cancelled; a flag at zero ends it on the next
            // pass.
            if (m_running && m_running->load() == 0)
                return false;
            std::string more = m_link.buffers->TakeRxText();
            if (!more.empty()) {
                reply += more;
                // The reply grows over several passes and is judged only when it ends with a line
                // end, so an "OK" arriving as "O" and "K\r\n" is still recognised.
                if (reply.back() == '\n') {
                    bool ok = false, done = false;
                    for (const std::string& line : Lines(reply)) {
                        if (line == "ERROR" || line.rfind("+CME ERROR:", 0) == 0)
                            return false;
                        // Both OK and the +JFUPL: line are needed, in either order. Success is
                        // decided after the loop over the lines, so an error line anywhere in the
                        // reply wins.
                        ok = ok || line == "OK";
                        done = done || line.rfind("+JFUPL:", 0) == 0;
                    }
                    if (ok && done)
                        return true;
                }
            } else if (Clock::now() - lastByte > std::chrono::milliseconds(3000)) {
                return false;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

private:
    const MmsLink& m_link;
    const RunningFlag* m_running;
};

}  // namespace

// An index outside 0 to 3 gives an empty name, which EncodeMmsTitle takes as no conversion: 3
// gives "GBK", while 4 and -1 give "".
std::string MmsCharsetName(int index)
{
    return index >= 0 && index < 4 ? kCharsets[index] : "";
}

Result<std::string> EncodeMmsTitle(std::string_view title, std::string_view charset)
{
    // "UTF8", an empty name and any unknown name end here, with the bytes passed on unchecked.
    if (charset != "ASCII" && charset != "UCS2" && charset != "GBK")
        return std::string(title);
    if (charset == "UCS2") {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        // Shifts of 12, 8, 4 and 0 write the highest digit first: "A" (U+0041) becomes "0041". A
        // character beyond U+FFFF takes two units and so eight digits: U+1F600 becomes "D83DDE00".
        for (const char16_t unit : Utf8ToUtf16(title))
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(unit >> shift) & 0xF];
        return out;
    }
    const bool gbk = charset == "GBK";
    // The value -1 stands for "no converter" in the ASCII case as well, so both the error check
    // and the close below have to tell the cases apart.
    iconv_t converter = gbk ? iconv_open("GBK", "UTF-8") : iconv_t(-1);
    if (gbk && converter == iconv_t(-1))
        return Error::FromErrno("the GBK converter", errno);
    std::string out;
    // A refusal ends the loop instead of returning from inside it, so the converter is closed in
    // one place on every way out.
    std::optional<std::string> refused;
    std::size_t position = 0;
    for (std::size_t i = 0; i < title.size() && !refused;) {
        const std::size_t start = i;
        // DecodeUtf8 moves i past the character, which is why the loop has no increment of its
        // own; start to i are the character's bytes.
        const char32_t cp = DecodeUtf8(title, i);
        // Counts characters from 1, not bytes: after one two-byte character the next is at
        // position 2.
        ++position;
        std::string character(title.substr(start, i - start));
        // A genuine U+FFFD in the title is three bytes long in UTF-8, so the length tells it from
        // a bad byte, which moves i by one.
        bool coded = cp != kReplacementChar || i - start == 3;  // a bad byte decodes as U+FFFD on its own
        if (coded && !gbk) {
            coded = cp < 0x80;
        } else if (coded) {
            char buffer[8];
            char* in = character.data();
            std::size_t inLeft = character.size();
            char* to = buffer;
            std::size_t toLeft = sizeof buffer;
            // One character is converted at a time, so a failure points at exactly that character.
            // GBK needs at most two bytes for it, well within the buffer, and iconv leaves `to`
            // just past the last byte written.
            coded = iconv(converter, &in, &inLeft, &to, &toLeft) != std::size_t(-1) && inLeft == 0;
            if (coded)
                character.assign(buffer, to);
        }
        if (coded) {
            out += character;
            continue;
        }
        char code[16];
        std::string what;
        // A bad byte cannot be shown as a character, so the message gives its value, such as "byte
        // 0xFF".
        if (cp == kReplacementChar && i - start == 1) {
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(title[start])));
            what = std::string("byte ") + code;
        } else {
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            what = "character \"" + std::string(title.substr(start, i - start)) + "\" (" + code + ")";
        }
        refused = "The title may hold only characters of the character type \"" + std::string(charset) +
                  "\", but its " + what + " at position " + std::to_string(position) + " has no code in it!";
    }
    if (converter != iconv_t(-1))
        iconv_close(converter);
    if (refused)
        return Error::Make(ErrorKind::InvalidArgument, *refused);
    return out;
}

// The order of the tests decides: a missing APN refuses even when recipients are set, a phone
// number starts at once, and only a CC or BCC address without a phone number leads to the
// question.
MmsSendDecision DecideMmsSend(const MmsRequest& r)
{
    if (r.apn.empty())
        return {MmsSendDecision::Refuse, "Please set the correct APN!"};
    if (!r.phone.empty())
        return {MmsSendDecision::Start, {}};
    if (r.cc.empty() && r.bcc.empty())
        return {MmsSendDecision::Refuse, "Please set the Phone number or Email Address!"};
    return {MmsSendDecision::Ask, "The Phone number is not set, are you going to continue?"};
}

std::optional<std::string> CheckMmsFields(const MmsRequest& r)
{
    // The first bad field in this order is the one reported. The message holds the field's name
    // and not its value, so a password does not show up in it.
    const std::pair<const char*, const std::string*> fields[] = {
        {"APN", &r.apn},           {"user name", &r.user},        {"password", &r.password},
        {"phone number", &r.phone}, {"CC address", &r.cc},        {"BCC address", &r.bcc},
        {"MMSC URL", &r.mmscUrl},  {"proxy address", &r.proxy},   {"port", &r.port},
        {"title", &r.title},
    };
    for (const auto& [name, value] : fields)
        if (!SendableValue(*value))
            return std::string("The ") + name + " may not hold quotes or line breaks!";
    // Only the file name goes into the AT commands, so the folders of the path are not checked.
    for (const auto* file : {&r.file1, &r.file2})
        if (!SendableValue(file->filename().string()))
            return "The file name may not hold quotes or line breaks!";
    // Encoded here only for its error; RunMmsSend encodes the title again for sending.
    if (auto title = EncodeMmsTitle(r.title, r.titleCharset); !title)
        return title.error().text;
    return std::nullopt;
}

bool MmsSendSucceeded(const std::string& reply)
{
    std::size_t at = reply.find("+JMMSEND:");
    if (at == std::string::npos)
        return false;
    // Skips the nine characters of "+JMMSEND:". For "+JMMSEND: 0,7" the field up to the comma is "
    // 0", which becomes "0" once its leading space is gone. A reply with no comma counts as not
    // sent.
    std::size_t start = at + 9;
    std::size_t comma = reply.find(',', start);
    if (comma == std::string::npos)
        return false;
    std::string field = reply.substr(start, comma - start);
    // With nothing but spaces, the search gives npos and the whole field is erased, which then
    // does not equal "0".
    field.erase(0, field.find_first_not_of(' '));
    return field == "0";
}

MmsRun RunMmsSend(const MmsLink& link, const RunningFlag* running, const MmsRequest& r)
{
    // The APN password goes to the module in the context command and comes back in its echo: both show masked.
    DisplaySecret hidePassword(r.password);
    MmsSession s(link, running);
    MmsRun run;
    // Formed in the same way as the name inside Upload, so the attach and delete commands address
    // the file that was uploaded.
    const std::string name1 = r.file1.filename().string();
    const std::string name2 = r.file2.filename().string();
    s.Bar(0, "Step 1: Checking the network...");

    // The attachments are read whole before anything goes to the module: one that cannot be read (missing,
    // a FIFO, a folder, too large) ends the send with its reason while the module's message is untouched.
    // The title goes out in its character type; one the type cannot hold is refused before anything is sent.
    auto title = EncodeMmsTitle(r.title, r.titleCharset);
    if (!title) {
        run.failure = title.error().text;
        s.Bar(100, {}, false);
        return run;
    }
    std::string bytes1, bytes2;
    for (auto [path, which, bytes] : {std::tuple{&r.file1, "File 1", &bytes1}, std::tuple{&r.file2, "File 2", &bytes2}}) {
        // An empty path means no attachment; the same test skips its upload below.
        if (path->empty())
            continue;
        auto read = ReadBoundedFile(*path, kMaxAttachmentBytes);
        if (!read) {
            // Returning here needs no clean-up, since no command has gone out yet; only the bar
            // has to be hidden.
            run.failure = std::string(which) + " cannot be read: " + read.error().text;
            s.Bar(100, {}, false);
            return run;
        }
        *bytes = std::move(*read);
    }

    // A lambda, so that each early return lands at the clean-up below and not outside RunMmsSend.
    auto send = [&]() -> bool {
        if (!s.Step("/* Use ATE1 to enable echo mode */", "ATE1", "OK", 3))
            return false;
        // The results of these queries are ignored: they are there to be displayed, and a missing
        // OK does not end the send.
        s.Step("/* Use AT+CPIN? to query the SIM card status : SIM card inserted or not, locked or unlocked */",
               "AT+CPIN?", "OK", 3);
        s.Step("/* Use AT+CIMI to query the IMSI of SIM card */", "AT+CIMI", "OK", 3);
        s.Step("/* Use AT+CSQ to query current signal quality */", "AT+CSQ", "OK", 3);
        s.Step("/* Use AT+CREG? /AT+CGREG? to query the network registration status. */", "AT+CREG?", "OK", 3);
        s.Step({}, "AT+CGREG?", "OK", 3);
        s.Step("/* Use AT+COPS? to query current Network Operator */", "AT+COPS?", "OK", 3);
        s.Bar(5);
        // Context number 1 is used here and again to activate, to set "contextid" and to
        // deactivate; the four have to agree.
        if (!s.Step("/* Configure PDP context */",
                    "AT+JICSGP=1,1,\"" + r.apn + "\",\"" + r.user + "\",\"" + r.password + "\",1", "OK", 3))
            return false;
        if (!s.Step("/* Activate PDP context */", "AT+JIACT=1", "OK", 15))
            return false;
        // Set only after the activation succeeded, so the clean-up does not deactivate a context
        // this run did not bring up.
        run.contextActive = true;
        if (!s.Step("/* Set the PDP context ID as 1. The PDP context ID must be activated before */",
                    "AT+JMMSCFG=\"contextid\",1", "OK", 3))
            return false;
        s.Bar(15, "Step 2: Configure the MMS parameters...");
        if (!s.Step("/* Configure the URL of MMSC */", "AT+JMMSCFG=\"mmsc\",\"" + r.mmscUrl + "\"", "OK", 3))
            return false;
        if (!s.Step("/* Configure the proxy address and port of MMSC */",
                    "AT+JMMSCFG=\"proxy\",\"" + r.proxy + "\"," + r.port, "OK", 3))
            return false;
        s.Bar(25);
        if (!s.Step("/* Configure the sending parameters */", "AT+JMMSCFG=\"sendparam\",6,2,0,0,0,4", "OK", 3))
            return false;
        s.Bar(30);
        // From here on the module's message holds what this send put into it.
        run.draftEdited = true;
        // The first number of AT+JMMSEDIT picks the part: 1 to 3 are the recipients, 4 the title,
        // 5 an attachment, and 0 clears the message. Each empty recipient is skipped.
        if (!r.phone.empty() &&
            !s.Step("/* Add a phone number as recipient */", "AT+JMMSEDIT=1,1,\"" + r.phone + "\"", "OK", 3))
            return false;
        if (!r.cc.empty() &&
            !s.Step("/* Add an email address as CC recipient */", "AT+JMMSEDIT=2,1,\"" + r.cc + "\"", "OK", 3))
            return false;
        if (!r.bcc.empty() &&
            !s.Step("/* Add an email address as BCC recipient */", "AT+JMMSEDIT=3,1,\"" + r.bcc + "\"", "OK", 3))
            return false;
        // The title and the text file share this one setting. It is switched to the text's type
        // before file 1 is attached, so the title has to go in before that.
        if (!s.Step("/* Configure the character type as ASCII for title */",
                    "AT+JMMSCFG=\"character\",\"" + r.titleCharset + "\"", "OK", 3))
            return false;
        if (!s.Step("/* Edit the title of MMS message */", "AT+JMMSEDIT=4,1,\"" + *title + "\"", "OK", 3))
            return false;
        if (!r.file1.empty()) {
            s.Bar(40);
            if (!s.Upload(r.file1, bytes1, &run.file1Uploaded))
                return false;
            s.Bar(55);
            if (!s.Step("/* Configure the character type */",
                        "AT+JMMSCFG=\"character\",\"" + r.textCharset + "\"", "OK", 3))
                return false;
            if (!s.Step("/* Add attachment for MMS message */", "AT+JMMSEDIT=5,1,\"RAM:" + name1 + "\"", "OK", 3))
                return false;
        }
        if (!r.file2.empty()) {
            s.Bar(60);
            if (!s.Upload(r.file2, bytes2, &run.file2Uploaded))
                return false;
            s.Bar(75);
            if (!s.Step("/* Add attachment for MMS message */", "AT+JMMSEDIT=5,1,\"RAM:" + name2 + "\"", "OK", 3))
                return false;
        }
        s.Bar(85, "Step 3: Sending MMS");
        std::string reply;
        // Waits for the result line instead of OK. Its arrival does not yet mean success, so the
        // reply is kept and its result field checked.
        if (!s.Step("/* Send MMS message */", "AT+JMMSEND=150", "+JMMSEND:", 150, &reply))
            return false;
        if (!MmsSendSucceeded(reply))
            return false;
        s.Bar(95, "Step 4: Clear the MMS configuration");
        // The result is ignored because the message has already gone out; a failed clear must not
        // report it as unsent.
        s.Step("/* Clear the contents of MMS message */", "AT+JMMSEDIT=0", "OK", 3);
        return true;
    };
    run.sent = send();

    // The flag is set at CONNECT, so a file whose upload broke off is deleted as well.
    if (run.file1Uploaded)
        s.Step("/* Delete the RAM file */", "AT+JFDEL=\"RAM:" + name1 + "\"", "OK", 3);
    if (run.file2Uploaded)
        s.Step("/* Delete the RAM file */", "AT+JFDEL=\"RAM:" + name2 + "\"", "OK", 3);
    s.Quiet("/* Delete attachments for MMS message, all attachments will be deleted */", "AT+JMMSEDIT=5,0");
    // A send that failed after its recipients or title went in leaves the message as empty as a sent one:
    // else the next send would go to these recipients too.
    if (run.draftEdited && !run.sent)
        s.Quiet("/* Clear the contents of MMS message */", "AT+JMMSEDIT=0");
    if (run.contextActive)
        s.Quiet("/* Deact the context */", "AT+JIDEACT=1");
    s.Bar(100, {}, false);
    return run;
}

MmsSettings LoadMmsSettings(const std::filesystem::path& file)
{
    MmsSettings s;
    auto loaded = ProfileFile::Load(file);
    // A file that cannot be loaded gives the defaults: empty texts and zero for both types.
    if (!loaded)
        return s;
    const ProfileFile& p = *loaded;
    // A missing key reads as empty, and a longer value is cut to its first 259 bytes.
    auto text = [&](const char* key) { return p.Get("MMS", key, "").substr(0, 259); };
    s.mmscUrl = text("MMSC_URL");
    s.proxy = text("MMSC_ADDR");
    s.port = text("MMSC_PORT");
    s.phone = text("PHONENUMBER");
    s.cc = text("EMAIL_CC");
    s.bcc = text("EMAIL_BCC");
    s.title = text("TITLE");
    s.titleType = p.GetInt("MMS", "TITLETYPE", 0);
    s.textFileType = p.GetInt("MMS", "TEXTFILETYPE", 0);
    return s;
}

Status SaveMmsSettings(const std::filesystem::path& file, const MmsSettings& s)
{
    auto loaded = ProfileFile::Load(file);
    // Starts from the profile as it is now, or from a new one for the same path when loading
    // fails.
    ProfileFile p = loaded ? *loaded : ProfileFile(file);
    Status ok;
    // Keeps the first error and still tries the remaining keys; after any error Save is not
    // reached.
    auto set = [&](const char* key, const std::string& value) {
        if (Status r = p.Set("MMS", key, value); !r && ok)
            ok = r;
    };
    set("MMSC_URL", s.mmscUrl);
    set("MMSC_ADDR", s.proxy);
    set("MMSC_PORT", s.port);
    set("PHONENUMBER", s.phone);
    set("EMAIL_CC", s.cc);
    set("EMAIL_BCC", s.bcc);
    set("TITLETYPE", std::to_string(s.titleType));
    set("TITLE", s.title);
    set("TEXTFILETYPE", std::to_string(s.textFileType));
    set("TEXTPATH", s.textPath);
    set("PICTUREPATH", s.picturePath);
    if (!ok)
        return ok;
    return p.Save();
}

}  // namespace corv
