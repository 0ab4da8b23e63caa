/*
 * Answers a modem's data context, RAM file and MMS commands for tests. Install gives the simulator
 * one row per command. The actions change the module's state under m_lock and then reply. An
 * upload fills m_ram, attaching copies a file from there into m_editing, and the send copies
 * m_editing into m_sent. So a client has to upload before it attaches, and set the character type
 * before it gives the title.
 */
#include "tools/modem-sim/mms_module.h"

#include <iconv.h>

#include <memory>
#include <regex>

namespace corv::modemsim {
namespace {

// Bytes in the code set `from` as UTF-8 through the system's converter; "?" for what it cannot read.
std::string Converted(const std::string& bytes, const char* from)
{
    iconv_t converter = iconv_open("UTF-8", from);
    if (converter == iconv_t(-1))
        return "?";
    std::string in = bytes;
    // Four bytes out for each byte in is ample: a two-byte GBK or UTF-16 character takes at most
    // three in UTF-8. The two bytes 4E 2D get a buffer of 16, use 3 and leave outLeft at 13, so
    // the resize below keeps 3.
    std::string out(bytes.size() * 4 + 8, '\0');
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    // A character cut short at the end makes iconv fail too, so the text is either converted whole
    // or becomes "?".
    const bool read = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != std::size_t(-1) && inLeft == 0;
    iconv_close(converter);
    if (!read)
        return "?";
    out.resize(out.size() - outLeft);
    return out;
}

// A title of AT+JMMSEDIT=4 as text, read in the character type.
std::string TitleText(const std::string& value, const std::string& character)
{
    if (character == "UCS2") {
        // Four hex digits make one UTF-16 unit. Checking the digits first also keeps std::stoi
        // below from throwing. "00480069" becomes the bytes 00 48 00 69, which read as "Hi".
        if (value.size() % 4 != 0 || value.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return "?";
        std::string bytes;
        for (std::size_t i = 0; i + 1 < value.size(); i += 2)
            bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        return Converted(bytes, "UTF-16BE");
    }
    if (character == "GBK")
        return Converted(value, "GBK");
    return value;
}

}  // namespace

// Returns a copy made under the lock, as the simulator's thread may change the map while a test
// looks at the result.
std::map<std::string, std::string> MmsModule::RamFiles() const
{
    std::lock_guard lock(m_lock);
    return m_ram;
}

bool MmsModule::ContextActive() const
{
    std::lock_guard lock(m_lock);
    return m_context;
}

std::vector<SimMms> MmsModule::Sent() const
{
    std::lock_guard lock(m_lock);
    return m_sent;
}

void MmsModule::Install(ModemSim& sim)
{
    Scenario rows;
    // The simulator takes the first row that matches, so these have to precede the working rows
    // below. The list is read only here: a pattern added after Install has no effect.
    for (const std::string& f : failing)
        rows.push_back({f, {}, "ERROR", false, {}});
    rows.push_back({R"(AT\+JIACT=1)", {}, "OK", false, [this](ModemSim& s, const std::string&) {
                        {
                            // The state changes before the reply, so a client that has read OK
                            // finds it in place. The inner block releases m_lock first, because
                            // Reply takes the simulator's own mutex.
                            std::lock_guard lock(m_lock);
                            m_context = true;
                        }
                        s.Reply({}, "OK");
                    }});
    rows.push_back({R"(AT\+JIDEACT=1)", {}, "OK", false, [this](ModemSim& s, const std::string&) {
                        {
                            std::lock_guard lock(m_lock);
                            m_context = false;
                        }
                        s.Reply({}, "OK");
                    }});
    rows.push_back({R"re(AT\+JFUPL="RAM:([^"]+)",(\d+),\d+,\d+)re", {}, "", false,
                    [this](ModemSim& s, const std::string& command) {
                        std::smatch m;
                        std::regex pattern(R"re(AT\+JFUPL="RAM:([^"]+)",(\d+),\d+,\d+)re", std::regex::icase);
                        if (!std::regex_match(command, m, pattern)) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        const std::string name = m[1];
                        const std::size_t size = std::stoul(m[2]);
                        s.Reply({}, "CONNECT");
                        // The simulator calls a fresh copy of the handler for each chunk it reads.
                        // The shared pointer lets all copies gather into one buffer; a string
                        // captured by value would start empty each time.
                        auto received = std::make_shared<std::string>();
                        s.SetByteHandler([this, name, size, received](ModemSim& sim, std::string_view bytes) {
                            received->append(bytes);
                            if (received->size() < size)
                                return;
                            // Bytes past the announced size are dropped, and count neither in the
                            // file nor in the sum.
                            received->resize(size);
                            unsigned sum = 0;
                            // Read as unsigned char, so that bytes above 0x7F add 128 to 255 and
                            // not a negative number. The file "AB" gives 65 + 66 and is confirmed
                            // as "+JFUPL: 2,131"; larger sums keep their low 16 bits.
                            for (unsigned char c : *received)
                                sum += c;
                            {
                                std::lock_guard lock(m_lock);
                                m_ram[name] = *received;
                            }
                            // Back to reading command lines, also when the upload is never
                            // confirmed. Clearing the handler from inside itself works because the
                            // simulator is running a copy.
                            sim.SetByteHandler({});
                            if (!uploadNeverConfirmed)
                                sim.Reply({"+JFUPL: " + std::to_string(size) + "," + std::to_string(sum & 0xFFFF)},
                                          "OK");
                        });
                    }});
    rows.push_back({R"re(AT\+JFDEL="RAM:([^"]+)")re", {}, "OK", false, [this](ModemSim& s, const std::string& command) {
                        std::string name = command.substr(command.find("RAM:") + 4);
                        name = name.substr(0, name.find('"'));
                        bool had = false;
                        {
                            std::lock_guard lock(m_lock);
                            had = m_ram.erase(name) > 0;
                        }
                        s.Reply({}, had ? "OK" : "+CME ERROR: 4010");
                    }});
    // The message being edited: AT+JMMSEDIT=<kind>,1,"<value>" adds (1 to, 2 cc, 3 bcc, 4 title, 5 a RAM
    // file), AT+JMMSEDIT=5,0 drops the attachments, AT+JMMSEDIT=0 the whole message.
    rows.push_back({R"re(AT\+JMMSEDIT=.*)re", {}, "OK", false, [this](ModemSim& s, const std::string& command) {
                        std::smatch m;
                        static const std::regex add(R"re(AT\+JMMSEDIT=([1-5]),1,"([^"]*)")re", std::regex::icase);
                        static const std::regex drop(R"re(AT\+JMMSEDIT=(0|[1-5],0))re", std::regex::icase);
                        std::string error;
                        {
                            std::lock_guard lock(m_lock);
                            if (std::regex_match(command, m, add)) {
                                const std::string value = m[2];
                                switch (std::stoi(m[1])) {
                                case 1: m_editing.to.push_back(value); break;
                                case 2: m_editing.cc.push_back(value); break;
                                case 3: m_editing.bcc.push_back(value); break;
                                case 4:
                                    // Converted with the character type in force now; a later
                                    // change of it leaves this title as it is.
                                    m_editing.title = TitleText(value, m_character);
                                    m_editing.titleCharset = m_character;
                                    break;
                                default: {
                                    // rfind from position 0 can match only at the start, so this
                                    // strips a leading "RAM:" and takes a bare name as it stands.
                                    const std::string name = value.rfind("RAM:", 0) == 0 ? value.substr(4) : value;
                                    auto file = m_ram.find(name);
                                    if (file == m_ram.end())
                                        error = "+CME ERROR: 4010";
                                    else
                                        m_editing.attachments.emplace_back(name, file->second);
                                }
                                }
                            } else if (std::regex_match(command, m, drop)) {
                                if (m[1] == "0")
                                    m_editing = SimMms{};
                                else if (m[1] == "5,0")
                                    m_editing.attachments.clear();
                            } else {
                                error = "ERROR";
                            }
                        }
                        s.Reply({}, error.empty() ? "OK" : error);
                    }});
    rows.push_back({R"(AT\+JMMSEND=\d+)", {}, "OK", false, [this](ModemSim& s, const std::string&) {
                        {
                            std::lock_guard lock(m_lock);
                            // A copy: the edited message stays, and another send repeats it unless
                            // AT+JMMSEDIT=0 came between. A send reported as failed is recorded as
                            // well.
                            SimMms sent = m_editing;
                            sent.result = sendResult;
                            m_sent.push_back(std::move(sent));
                        }
                        s.Reply({}, "OK");
                        s.InjectUrc("+JMMSEND: " + std::to_string(sendResult) + ",0");
                    }});
    rows.push_back({R"re(AT\+JMMSCFG="character","(\w*)")re", {}, "OK", false, [this](ModemSim& s, const std::string& command) {
                        // The search starts before the closing quote and so finds the opening one.
                        // With "GBK" the command has 28 characters, the opening quote is at 23,
                        // and 28 - 23 - 2 = 3 characters are taken.
                        const std::size_t open = command.rfind('"', command.size() - 2);
                        {
                            std::lock_guard lock(m_lock);
                            m_character = command.substr(open + 1, command.size() - open - 2);
                        }
                        s.Reply({}, "OK");
                    }});
    // Plain OK for commands that need no state. The general AT+JMMSCFG pattern also matches the
    // "character" setting, so it has to stay behind that row or the type would never be stored.
    for (const char* simple : {R"(AT\+JICSGP=.*)", R"(AT\+JMMSCFG=.*)", R"(AT\+CPIN\?)",
                               R"(AT\+CIMI)", R"(AT\+CSQ)", R"(AT\+CREG\?)", R"(AT\+CGREG\?)", R"(AT\+COPS\?)"})
        rows.push_back({simple, {}, "OK", false, {}});
    // The actions hold this module's address, so it has to outlive the simulator's use of the
    // rows.
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
