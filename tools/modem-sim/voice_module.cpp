/*
 * Plays the voice side of a module: it keeps a list of calls and a table of audio values, answers
 * the client's commands from them and lets a test act as the remote party. Install adds scenario
 * rows whose actions capture this object, so it must live as long as the simulator can run them.
 * Commands and test calls share the state under one lock, and the methods that send unsolicited
 * codes release it before they send.
 */
#include "tools/modem-sim/voice_module.h"

#include <cctype>
#include <regex>

namespace corv::modemsim {

namespace {

std::string UpperLine(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool Dialable(const std::string& number)
{
    // An empty number, as from "ATD;", is refused here, since the loop below would accept it.
    if (number.empty())
        return false;
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '*' && c != '#' && c != '+')
            return false;
    return true;
}

}  // namespace

void VoiceModule::Urc(const std::string& text)
{
    // Without a simulator the code is dropped, while the call list changes all the same.
    if (m_sim)
        m_sim->InjectUrc(text);
}

void VoiceModule::Ring()
{
    std::string number;
    bool cring = false, clip = false;
    int mode = 0;
    {
        // The first call is copied under the lock and announced after it is released. With no call
        // there is nothing to ring for.
        std::lock_guard lock(m_lock);
        if (m_calls.empty())
            return;
        number = m_calls.front().number;
        mode = m_calls.front().mode;
        cring = m_cring;
        clip = m_clip;
    }
    // The AT+CRC setting picks the long form, and only then does the mode matter: 0 gives VOICE,
    // any other value ASYNC. The caller's number follows as a second code if AT+CLIP=1 was set.
    Urc(cring ? (mode == 0 ? "+CRING: VOICE" : "+CRING: ASYNC") : "RING");
    if (clip)
        Urc("+CLIP: \"" + number + "\",129,,,,0");
}

void VoiceModule::IncomingCall(const std::string& number, int mode)
{
    {
        std::lock_guard lock(m_lock);
        // The id is the list's size plus one, so a second call gets 2. Ids stay distinct because
        // calls are only removed all together. The state 4 set here is what ATA looks for.
        m_calls.push_back(SimCall{static_cast<int>(m_calls.size()) + 1, 1, 4, mode, number});
    }
    // Called after the block has ended, because Ring takes the lock itself.
    Ring();
}

void VoiceModule::RingAgain() { Ring(); }

void VoiceModule::SetCallStat(int stat)
{
    std::lock_guard lock(m_lock);
    // Only the first call changes, and without a call nothing happens.
    if (!m_calls.empty())
        m_calls.front().stat = stat;
}

// Neither of these two sends a code: the client learns the new state when it asks with AT+CLCC.
void VoiceModule::RemoteAlerting() { SetCallStat(3); }
void VoiceModule::RemoteAnswers() { SetCallStat(0); }

void VoiceModule::RemoteHangsUp()
{
    {
        std::lock_guard lock(m_lock);
        // Ends every call and not just the first. The code below is sent even when the list was
        // already empty.
        m_calls.clear();
    }
    Urc("NO CARRIER");
}

void VoiceModule::RemoteBusy()
{
    {
        std::lock_guard lock(m_lock);
        m_calls.clear();
    }
    Urc("BUSY");
}

std::vector<SimCall> VoiceModule::Calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

std::string VoiceModule::AudioValue(const std::string& name) const
{
    std::lock_guard lock(m_lock);
    auto it = audio.find(name);
    // An unknown name gives an empty string, the same as a name whose value is empty.
    return it == audio.end() ? std::string() : it->second;
}

void VoiceModule::SetAudioValue(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_lock);
    // Adds the name if it is new, which also makes the client's command of that name known: the
    // audio row answers ERROR for names not in the table.
    audio[name] = value;
}

void VoiceModule::Install(ModemSim& sim)
{
    m_sim = &sim;
    Scenario rows;
    // The failing patterns are copied into rows now, so later changes to that list have no effect.
    // The audio table is looked up anew with each command.
    for (const std::string& f : failing)
        rows.push_back({f, {}, "ERROR", false, {}});
    rows.push_back({R"(ATD([^;]*);)", {}, "", false, [this](ModemSim& s, const std::string& command) {
                        // Cuts off "ATD" in front and ";" behind: "ATD123;" has 7 characters, so 3
                        // are taken from position 3, giving "123". The pattern guarantees both
                        // ends are there.
                        const std::string number = command.substr(3, command.size() - 4);
                        if (!Dialable(number)) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        {
                            std::lock_guard lock(m_lock);
                            // A waiting incoming call blocks dialling too. Because the list is
                            // empty past this point, the fixed id 1 below cannot clash.
                            if (!m_calls.empty()) {
                                s.Reply({}, "ERROR");
                                return;
                            }
                            m_calls.push_back(SimCall{1, 0, 2, 0, number});
                        }
                        s.Reply({}, "OK");
                    }});
    rows.push_back({"ATA", {}, "", false, [this](ModemSim& s, const std::string&) {
                        bool answered = false;
                        {
                            std::lock_guard lock(m_lock);
                            // Answers the first call in state 4 and leaves the others. If none is
                            // found, the client gets NO CARRIER.
                            for (SimCall& c : m_calls)
                                if (c.stat == 4) {
                                    c.stat = 0;
                                    answered = true;
                                    break;
                                }
                        }
                        s.Reply({}, answered ? "OK" : "NO CARRIER");
                    }});
    rows.push_back({R"(ATH0?|AT\+CHUP)", {}, "", false, [this](ModemSim& s, const std::string&) {
                        {
                            std::lock_guard lock(m_lock);
                            // Hanging up clears the whole list and is answered OK even when there
                            // was no call.
                            m_calls.clear();
                        }
                        s.Reply({}, "OK");
                    }});
    rows.push_back({R"(AT\+CLCC)", {}, "", false, [this](ModemSim& s, const std::string&) {
                        std::vector<std::string> lines;
                        {
                            std::lock_guard lock(m_lock);
                            // One line per call: an incoming voice call from 123 reads +CLCC:
                            // 1,1,4,0,0,"123",129, and a number that starts with + ends in 145.
                            // With no calls only OK is sent.
                            for (const SimCall& c : m_calls)
                                lines.push_back("+CLCC: " + std::to_string(c.id) + "," + std::to_string(c.dir) + "," +
                                                std::to_string(c.stat) + "," + std::to_string(c.mode) + ",0,\"" +
                                                c.number + "\"," + (c.number.starts_with("+") ? "145" : "129"));
                        }
                        s.Reply(lines, "OK");
                    }});
    rows.push_back({R"(AT\+CRC=([01]))", {}, "", false, [this](ModemSim& s, const std::string& command) {
                        {
                            std::lock_guard lock(m_lock);
                            // The pattern admits just 0 or 1 at the end, so the last character is
                            // the setting.
                            m_cring = command.back() == '1';
                        }
                        s.Reply({}, "OK");
                    }});
    rows.push_back({R"(AT\+CLIP=([01]))", {}, "", false, [this](ModemSim& s, const std::string& command) {
                        {
                            std::lock_guard lock(m_lock);
                            m_clip = command.back() == '1';
                        }
                        s.Reply({}, "OK");
                    }});
    // The audio commands: AT+<name>=? , AT+<name>? and AT+<name>=<values>.
    rows.push_back({R"(AT(\+J?[A-Z]+)(=\?|\?|=[-0-9,]+))", {}, "", false, [this](ModemSim& s, const std::string& line) {
                        // The table is searched by exact name, so a command typed in small letters
                        // is raised to capitals first.
                        const std::string command = UpperLine(line);
                        // Unlike the row's pattern, this one captures the values without their "="
                        // as a third group. Being static, it is compiled once.
                        static const std::regex form(R"(AT(\+J?[A-Z]+)(=\?|\?|=([-0-9,]+)))");
                        std::smatch m;
                        if (!std::regex_match(command, m, form)) {
                            s.Reply({}, "ERROR");
                            return;
                        }
                        const std::string name = m[1];
                        std::string reply;
                        {
                            std::lock_guard lock(m_lock);
                            auto it = audio.find(name);
                            if (it == audio.end()) {
                                s.Reply({}, "ERROR");
                                return;
                            }
                            // Three forms share the row: "=?" gives the range, "?" the present
                            // value, and the rest store the text as sent. After AT+X=1,2 the query
                            // AT+X? gives "+X: 1,2", provided +X is in the table.
                            if (m[2] == "=?")
                                reply = name + ": (0-255)";
                            else if (m[2] == "?")
                                reply = name + ": " + it->second;
                            else
                                it->second = m[3];
                        }
                        // Storing a value leaves the reply empty, and then OK goes out without a
                        // line before it.
                        s.Reply(reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{reply}, "OK");
                    }});
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
