/*
 * Turns simulated modules and devices into a table of startable behaviours and reports what
 * reached each one. An entry's start function builds a behaviour, ties it to the shared AT port or
 * to a device port of its own, and hands it back as the base type, or returns an error. From then
 * on the caller drives it: Poll compares the present state with what the last call remembered and
 * returns just the news, while Command passes on typed orders. That memory is plain counters and
 * watched values without locks, so one behaviour must be polled from one thread. Received bytes
 * end up as files in the output folder.
 */
#include "tools/modem-sim/behaviours.h"

#include "tools/modem-sim/dmss_module.h"
#include "tools/modem-sim/echo_server.h"
#include "tools/modem-sim/home_module.h"
#include "tools/modem-sim/mms_module.h"
#include "tools/modem-sim/mtk_device.h"
#include "tools/modem-sim/nv_diag.h"
#include "tools/modem-sim/nv_module.h"
#include "tools/modem-sim/pellam_device.h"
#include "tools/modem-sim/ppp_peer.h"
#include "tools/modem-sim/rda_device.h"
#include "tools/modem-sim/sms_module.h"
#include "tools/modem-sim/tcpip_module.h"
#include "tools/modem-sim/voice_module.h"

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corv::modemsim {

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Bytes as one printable line: printable ASCII as it is, everything else as \xNN.
std::string Printable(std::string_view bytes)
{
    // The loop variable is unsigned so that a byte from 0x80 up formats as two digits instead of a
    // sign-extended negative number. The backslash is escaped too, which keeps the result
    // unambiguous: a literal backslash comes out as \x5C, and "A" followed by a line feed as
    // A\x0A. Text in UTF-8 therefore shows its non-ASCII characters byte by byte.
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Bytes can be any container with data() and size() whose elements are one byte wide, because
// size() is passed on as the byte count. The callers use it for strings as well as for byte
// vectors.
template <class Bytes>
Status WriteBytes(const fs::path& path, const Bytes& bytes)
{
    // Written beside and renamed, so a reader that saw the log line never finds half a file.
    const fs::path part = path.string() + ".part";
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // rename below.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return Error::Make(ErrorKind::System, "cannot write " + part.string());
    }
    std::error_code ec;
    // Replaces a file left by an earlier dump or run. The overload with an error code is used so
    // that a failure comes back as a Status and not as an exception.
    fs::rename(part, path, ec);
    if (ec)
        return Error::Make(ErrorKind::System, "cannot rename to " + path.string() + ": " + ec.message());
    return {};
}

// Remembers a value and says when it changed.
template <class T>
class Watched {
public:
    // The initial value counts as already known: a Watched<bool> that starts at false and is asked
    // with false, true, true, false answers false, true, false, true. Changes are seen only at the
    // moments of asking, so a value that flips and flips back between two polls goes unnoticed.
    explicit Watched(T initial = T{}) : m_value(std::move(initial)) {}
    bool Changed(const T& now)
    {
        if (now == m_value)
            return false;
        m_value = now;
        return true;
    }

private:
    T m_value;
};

// A device's received data goes to its file once it stopped changing: written while a transfer runs it would
// be rewritten at every poll.
class SettledDump {
public:
    // True when `signature` is the same as at the last poll and differs from the one last dumped.
    bool Due(std::uint64_t signature)
    {
        // The comparison has to come before m_lastSeen is overwritten, or every signature would
        // look settled. With the signatures 5, 9, 9, 9 the answers are false, false, true, false:
        // 9 has to be seen twice, and is then dumped once.
        const bool settled = signature == m_lastSeen;
        m_lastSeen = signature;
        if (!settled || signature == m_dumped)
            return false;
        m_dumped = signature;
        return true;
    }

private:
    // Both start at 0, so a signature of 0 is never due. The callers build theirs from sizes and
    // counts that are 0 before anything has arrived, which keeps an idle device from writing an
    // empty file.
    std::uint64_t m_lastSeen = 0;
    std::uint64_t m_dumped = 0;
};

// The write has already been done by the time this is called; its Status only picks the wording. A
// failed write becomes an "error ..." line in the normal output and does not stop the behaviour.
std::string DumpLine(const fs::path& path, std::size_t size, const Status& written)
{
    if (!written)
        return "error " + written.error().text;
    return path.filename().string() + " " + std::to_string(size) + " bytes in " + path.string();
}

// The module's port: identification, SIM and network.
class HomeBehaviour : public RunningBehaviour {
public:
    // There is no Poll here, so this behaviour never prints a line. The module is public because
    // OnModulePort installs it from outside.
    explicit HomeBehaviour(const ProgramOptions& o) : m_module(HomeModuleProfile::Family(o.family, o.subtype)) {}
    HomeModule m_module;
};

// The first word of a control command and the rest of it.
std::pair<std::string, std::string> SplitCommand(const std::string& line)
{
    // Used twice in a row to take a command apart: "sms +49123 hello world" gives "sms" and
    // "+49123 hello world", and the second call gives "+49123" and "hello world". Spaces inside
    // the last part survive, several spaces between words count as one separator, and a line
    // without a space has an empty rest.
    const auto space = line.find(' ');
    if (space == std::string::npos)
        return {line, {}};
    const auto rest = line.find_first_not_of(' ', space);
    return {line.substr(0, space), rest == std::string::npos ? std::string() : line.substr(rest)};
}

// Connects both directions of SMS: Command puts a message into the module as if the network had
// delivered it, and Poll reports what the client submitted. Command needs m_sim, which the table
// entry sets; CommandHelp does not, so a bare instance can be asked for its help.
class SmsBehaviour : public RunningBehaviour {
public:
    // "sms <number> <text>": a message from <number> arrives.
    std::optional<Lines> Command(const std::string& line) override
    {
        auto [word, rest] = SplitCommand(line);
        if (word != "sms")
            return std::nullopt;
        auto [number, text] = SplitCommand(rest);
        if (number.empty() || text.empty())
            return Lines{"error: sms needs a number and a text (sms +4915112345678 hello)"};
        // A negative index means that the message was not stored. Otherwise the index is printed,
        // so a tester can read or delete that very message through the AT port.
        const int index = m_module.ReceiveText(*m_sim, number, text);
        if (index < 0)
            return Lines{"error: the SIM storage is full, the message from " + number + " is lost"};
        return Lines{"received from " + number + " as SM index " + std::to_string(index) + ": " + Printable(text)};
    }
    Lines CommandHelp() const override { return {"sms NUMBER TEXT   a message from NUMBER arrives (+CMTI)"}; }
    Lines Poll() override
    {
        Lines lines;
        // Submitted() gives the whole list each time and m_reported is the position reached so
        // far. This rests on the list only growing and keeping its order; the other behaviours
        // with such a counter work the same way.
        const auto sent = m_module.Submitted();
        for (; m_reported < sent.size(); ++m_reported) {
            const SmsSubmitted& s = sent[m_reported];
            lines.push_back(s.pduMode ? "sent pdu " + Printable(s.text)
                                      : "sent to " + Printable(s.number) + ": " + Printable(s.text));
        }
        return lines;
    }
    SmsModule m_module;
    ModemSim* m_sim = nullptr;
    std::size_t m_reported = 0;
};

class TcpIpBehaviour : public RunningBehaviour {
public:
    // The echo server is a member and is built together with the behaviour, before the module is
    // installed. Whoever constructs this has to ask m_echo.ok() before going on.
    TcpIpBehaviour(const ProgramOptions& o) : m_module(o.family), m_echo(o.echoHeader), m_out(o.outDir) {}
    Lines Poll() override
    {
        Lines lines;
        if (m_context.Changed(m_module.ContextActive()))
            lines.push_back(m_module.ContextActive() ? "context active" : "context inactive");
        if (m_connected.Changed(m_module.Connected()))
            lines.push_back(m_module.Connected() ? "connected" : "connection closed");
        // Both protocols take the same path and differ in their source, counter and file name. The
        // length alone is the sign of new data, and the file is then rewritten whole with
        // everything received so far, so its content is cumulative and not just the latest piece.
        for (bool udp : {false, true}) {
            const std::string data = udp ? m_echo.ReceivedUdp() : m_echo.ReceivedTcp();
            // A reference, so that Changed updates the counter of the protocol at hand and leaves
            // the other one alone.
            Watched<std::size_t>& seen = udp ? m_udpSize : m_tcpSize;
            if (!seen.Changed(data.size()))
                continue;
            const fs::path file = m_out / (udp ? "echo-udp.bin" : "echo-tcp.bin");
            const Status written = WriteBytes(file, data);
            lines.push_back(std::string("echo server ") + (udp ? "udp " : "tcp ") + DumpLine(file, data.size(), written));
        }
        return lines;
    }
    TcpIpModule m_module;
    EchoServer m_echo;
    fs::path m_out;
    Watched<bool> m_context{false}, m_connected{false};
    Watched<std::size_t> m_tcpSize{0}, m_udpSize{0};
};

// Reports the two stages of a dial-up separately, the switch of the line to data mode and the
// opening of the link, and after them the datagrams. Both flags start at false, so a peer nobody
// has dialled yet prints nothing.
class PppBehaviour : public RunningBehaviour {
public:
    PppBehaviour() : m_module(PppPeerScript{}) {}
    Lines Poll() override
    {
        Lines lines;
        if (m_dataMode.Changed(m_module.InDataMode()))
            lines.push_back(m_module.InDataMode() ? "data mode" : "command mode");
        if (m_open.Changed(m_module.LinkOpen()))
            lines.push_back(m_module.LinkOpen() ? "link open" : "link down");
        const auto datagrams = m_module.Datagrams();
        for (; m_reported < datagrams.size(); ++m_reported) {
            const auto& d = datagrams[m_reported];
            // A datagram with a bad checksum is still listed, with a mark: "datagram to port 7
            // (bad checksum): hi".
            lines.push_back("datagram to port " + std::to_string(d.destinationPort) +
                            (d.checksumsGood ? "" : " (bad checksum)") + ": " + Printable(d.payload));
        }
        return lines;
    }
    PppPeer m_module;
    Watched<bool> m_dataMode{false}, m_open{false};
    std::size_t m_reported = 0;
};

class VoiceBehaviour : public RunningBehaviour {
public:
    // "call <number>", "answer", "end": the far end calls, answers the module's call, hangs up.
    std::optional<Lines> Command(const std::string& line) override
    {
        // An empty list and no value mean different things here: Lines{} says the command was
        // taken and has nothing to print, nullopt says it belongs to some other behaviour. The
        // effect of a command shows up later, when Poll finds the call list changed.
        auto [word, rest] = SplitCommand(line);
        if (word == "call") {
            if (rest.empty())
                return Lines{"error: call needs a number (call +4930123)"};
            m_module.IncomingCall(rest);
            return Lines{};
        }
        if (word == "answer") {
            m_module.RemoteAnswers();
            return Lines{};
        }
        if (word == "end") {
            m_module.RemoteHangsUp();
            return Lines{};
        }
        return std::nullopt;
    }
    Lines CommandHelp() const override
    {
        return {"call NUMBER       a call from NUMBER rings (RING, +CLIP)",
                "answer            the far end answers the module's call",
                "end               the far end hangs up (NO CARRIER)"};
    }
    Lines Poll() override
    {
        // The whole call list is flattened into one string, so a single comparison notices a new
        // call, a vanished one and a change of state. A call with id 1, number +4930123 and stat 4
        // gives " 1:+4930123:stat4", printed as "calls 1:+4930123:stat4".
        std::string calls;
        for (const SimCall& c : m_module.Calls()) {
            calls.append(" ").append(std::to_string(c.id)).append(":").append(c.number);
            calls.append(":stat").append(std::to_string(c.stat));
        }
        // The remembered string starts empty, so "no call" is printed only after there has been a
        // call, not at the first poll.
        if (!m_calls.Changed(calls))
            return {};
        return {calls.empty() ? "no call" : "calls" + calls};
    }
    VoiceModule m_module;
    Watched<std::string> m_calls;
};

class MmsBehaviour : public RunningBehaviour {
public:
    Lines Poll() override
    {
        Lines lines;
        for (const auto& [name, bytes] : m_module.RamFiles()) {
            // The first sight of a name creates its entry with size 0. A new file that is still
            // empty is therefore not reported until it holds bytes, and a file that disappears
            // prints no line.
            auto& seen = m_files[name];
            if (seen.Changed(bytes.size()))
                lines.push_back("file " + Printable(name) + " " + std::to_string(bytes.size()) + " bytes");
        }
        // Each message sent: its recipients and title, and its attachments written into the output folder.
        const auto sent = m_module.Sent();
        for (; m_reported < sent.size(); ++m_reported) {
            const SimMms& mms = sent[m_reported];
            // An empty list becomes "-", so the line keeps all its fields and stays easy to match.
            // Each item is escaped before the comma is put between them.
            auto join = [](const std::vector<std::string>& items) {
                std::string out;
                for (const std::string& item : items) {
                    if (!out.empty())
                        out.push_back(',');
                    out.append(Printable(item));
                }
                return out.empty() ? std::string("-") : out;
            };
            lines.push_back("sent mms " + std::to_string(m_reported + 1) + " to " + join(mms.to) + " cc " +
                            join(mms.cc) + " bcc " + join(mms.bcc) + " title \"" + Printable(mms.title) +
                            "\" result " + std::to_string(mms.result));
            for (const auto& [name, bytes] : mms.attachments) {
                // The message number, counted from 1, is part of the file name, so attachments of
                // the same name in two messages do not overwrite each other: "mms-1-photo.jpg" and
                // "mms-2-photo.jpg".
                const fs::path file = m_out / ("mms-" + std::to_string(m_reported + 1) + "-" + Safe(name));
                lines.push_back("mms " + std::to_string(m_reported + 1) + " attachment " +
                                DumpLine(file, bytes.size(), WriteBytes(file, bytes)));
            }
        }
        return lines;
    }
    // A RAM file's name as a file name of the output folder.
    static std::string Safe(std::string name)
    {
        // Separators of both kinds are replaced because the name comes from the client and must
        // not lead into another folder: "a/b.jpg" becomes "a_b.jpg". The parameter is a copy, so
        // the module's own name stays as it is.
        for (char& c : name)
            if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                c = '_';
        return name == "." || name == ".." ? "_" : name;
    }
    explicit MmsBehaviour(const ProgramOptions& o) : m_out(o.outDir) {}
    MmsModule m_module;
    fs::path m_out;
    std::size_t m_reported = 0;
    std::map<std::string, Watched<std::size_t>> m_files;
};

// A few NV items of both kinds, so a backup has something to read and a restore somewhere to write.
std::map<int, SimNvItem> SampleNvItems()
{
    // The number in each item is the byte length of one entry and has to match the data beside it.
    // Item 2 is the kind with an index and holds three entries of 2 bytes; items 1 and 5 hold one
    // entry of 4 and 8 bytes, the latter being seven letters and a closing zero.
    std::map<int, SimNvItem> items;
    items[1] = SimNvItem{false, 4, {{0x01, 0x02, 0x03, 0x04}}};
    items[2] = SimNvItem{true, 2, {{0x10, 0x11}, {0x20, 0x21}, {0x30, 0x31}}};
    items[5] = SimNvItem{false, 8, {{'C', 'O', 'R', 'V', 'A', 'N', 'E', 0}}};
    return items;
}

// A template because the AT module and the diagnostic service each supply their own list of
// writes; what it needs is an item, an index and a range of bytes.
template <class Write>
std::string WriteLine(const Write& w)
{
    return "write item " + std::to_string(w.item) + " index " + std::to_string(w.index) + ": " +
           Printable(std::string(w.bytes.begin(), w.bytes.end()));
}

class NvBehaviour : public RunningBehaviour {
public:
    // Each behaviour gets its own copy of the sample items, so a write through the AT port is not
    // visible behind the diagnostic port of the "dmss" device.
    NvBehaviour() { m_module.items = SampleNvItems(); }
    Lines Poll() override
    {
        Lines lines;
        const auto writes = m_module.Writes();
        for (; m_reported < writes.size(); ++m_reported)
            lines.push_back(WriteLine(writes[m_reported]));
        return lines;
    }
    NvModule m_module;
    std::size_t m_reported = 0;
};

// A device on a released pty of its own.
class OwnPortBehaviour : public RunningBehaviour {
public:
    // Takes over the port, which must not be null. As a base class it is built first and destroyed
    // last, so derived constructors can install their device on m_sim, and their members are gone
    // before the port closes.
    explicit OwnPortBehaviour(std::unique_ptr<ModemSim> sim) : m_sim(std::move(sim)) {}
    std::string DevicePath() const override { return m_sim->SlavePath(); }
    bool HangUp() override
    {
        m_sim->HangUp();
        return true;
    }
    std::unique_ptr<ModemSim> m_sim;
};

// Plays the sentences of a file one after the other at a pace, from the top again at its end; a client that
// is not there misses them, as it would a receiver's.
class NmeaBehaviour : public OwnPortBehaviour {
public:
    // The list must not be empty, since Play takes the index modulo its size; the table entry
    // refuses an empty file before it gets here.
    NmeaBehaviour(std::unique_ptr<ModemSim> sim, std::vector<std::string> sentences, std::chrono::milliseconds pace)
        : OwnPortBehaviour(std::move(sim)), m_sentences(std::move(sentences)), m_pace(pace)
    {
        // Started in the constructor's body, when the mutex, the condition variable and the stop
        // flag already exist, because Play uses them at once.
        m_thread = std::thread([this] { Play(); });
    }
    ~NmeaBehaviour() override
    {
        {
            // The flag is set under the mutex so that the wake-up cannot fall between Play's test
            // of the flag and its going to sleep. The join then has to finish here, while the port
            // and the sentences that Play uses are still alive.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Play()
    {
        for (std::size_t i = 0;; i = (i + 1) % m_sentences.size()) {
            std::unique_lock lock(m_mutex);
            // Serves as both the pause and the stop signal: it returns true as soon as m_stop is
            // set, without waiting for the pace to run out, and false when the time is up. The
            // pause comes before each sentence, so the first one is sent one pace after the start.
            if (m_wake.wait_for(lock, m_pace, [&] { return m_stop; }))
                return;
            m_sim->InjectRaw(m_sentences[i] + "\r\n");
        }
    }

    std::vector<std::string> m_sentences;
    std::chrono::milliseconds m_pace;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// The switch has no default branch, so a compiler that warns about unhandled enumerators points
// out a new event that lacks a text. The return at the end covers values outside the enumeration.
const char* EventText(DmssEvent event)
{
    switch (event) {
    case DmssEvent::DownloadMode: return "restarted into its boot loader";
    case DmssEvent::UartDownloadMode: return "switched to download mode on its UART";
    case DmssEvent::ProgrammerStarted: return "restarted into the RAM programmer";
    case DmssEvent::Reset: return "reset into its firmware";
    }
    return "event";
}

// The module's NV items are behind its diagnostic port while it runs its firmware, for the NV library's
// requests (a ".qcn" backup and restore).
class DmssBehaviour : public RunningBehaviour {
public:
    DmssBehaviour(std::unique_ptr<DmssModule> module, fs::path out) :
        m_nv(SampleNvItems()), m_module(std::move(module)), m_out(std::move(out))
    {
        // Ties the NV service to the device inside the module. The members are destroyed in
        // reverse order of declaration, so m_nv has to stay declared before m_module.
        m_nv.Install(m_module->Device());
    }
    // This is the link's path and not that of a pty, because the pty behind it changes with each
    // restart. A client that opens the link again reaches the current one.
    std::string DevicePath() const override { return m_module->LinkPath(); }
    bool KeepsOwnLink() const override { return true; }
    bool HangUp() override
    {
        m_module->HangUp();
        return true;
    }
    Lines Poll() override
    {
        Lines lines;
        const auto events = m_module->Events();
        for (; m_events < events.size(); ++m_events)
            lines.push_back(EventText(events[m_events]));
        if (m_ftm.Changed(m_nv.InFtmMode()))
            lines.push_back(m_nv.InFtmMode() ? "nv: FTM mode" : "nv: online");
        const auto writes = m_nv.Writes();
        for (; m_nvWrites < writes.size(); ++m_nvWrites)
            lines.push_back("nv: " + WriteLine(writes[m_nvWrites]));
        DmssDevice& device = m_module->Device();
        // Images and memory are held as local copies, so the sizes that go into the signature and
        // the bytes written below belong to the same state.
        const auto images = device.Images();
        const auto ram = device.DmssMemory();
        // Folds three measures of progress into one number, with factors that make it unlikely for
        // different states to give the same sum: 2 stream bytes, 10 bytes of memory and 1 image
        // give 2000006 + 1310 + 1 = 2001317. When no dump is due, the event and NV lines gathered
        // above must still be returned.
        if (!m_dump.Due(device.StreamBytes() * 1000003u + ram.size() * 131u + images.size()))
            return lines;
        auto dump = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            const fs::path file = m_out / name;
            lines.push_back(DumpLine(file, bytes.size(), WriteBytes(file, bytes)));
        };
        dump("dmss-ram.bin", ram);
        dump("dmss-partition.bin", device.PartitionTable());
        for (std::size_t i = 0; i < images.size(); ++i) {
            // The label becomes part of a file name, so spaces and slashes are replaced, and the
            // position keeps images with equal labels apart: the first image with the label "a/b
            // c" goes to "dmss-image-1-a_b_c.bin". A later dump writes all images again, not just
            // the new ones.
            std::string label = images[i].label;
            for (char& c : label)
                if (c == ' ' || c == '/')
                    c = '_';
            dump("dmss-image-" + std::to_string(i + 1) + "-" + label + ".bin", images[i].bytes);
        }
        return lines;
    }
    NvDiagService m_nv;  // outlives the module, which serves its frames
    std::unique_ptr<DmssModule> m_module;
    fs::path m_out;
    std::size_t m_events = 0;
    SettledDump m_dump;
    Watched<bool> m_ftm{false};
    std::size_t m_nvWrites = 0;
};

class RdaBehaviour : public OwnPortBehaviour {
public:
    RdaBehaviour(std::unique_ptr<ModemSim> sim, fs::path out) : OwnPortBehaviour(std::move(sim)), m_out(std::move(out))
    {
        m_device = RdaDevice::Install(*m_sim, RdaDeviceOptions{});
    }
    Lines Poll() override
    {
        Lines lines;
        // Finds how far into the flash the commands have reached, so that just this part is
        // dumped. Command 1 reaches its offset plus its count, command 2 its offset plus 0x10000:
        // command 1 at 0x12000 with count 0x200 and command 2 at 0 give an end of 0x12200. The
        // offset is widened before the addition, so the sum does not wrap at 32 bits where size_t
        // is wider.
        std::size_t end = 0;
        const auto commands = m_device->FlashCommands();
        for (const auto& c : commands) {
            if (c.command == 1)
                end = std::max<std::size_t>(end, std::size_t{c.offset} + c.count);
            if (c.command == 2)
                end = std::max<std::size_t>(end, std::size_t{c.offset} + 0x10000);
        }
        // The end of the loader counts as a change of its own, so the flash is written once more
        // after it even if no further command arrived.
        if (m_dump.Due(commands.size() * 1000003u + end + (m_device->Ended() ? 1 : 0))) {
            const fs::path file = m_out / "rda-flash.bin";
            const auto flash = m_device->Flash(0, end);
            lines.push_back(DumpLine(file, flash.size(), WriteBytes(file, flash)));
        }
        // Changed comes first in the condition so that a return to false is remembered as well.
        // Only the step to true prints a line, and the line can appear again if the flag drops and
        // rises a second time.
        if (m_fcs.Changed(m_device->FcsPassed()) && m_device->FcsPassed())
            lines.push_back("flash check passed");
        if (m_ended.Changed(m_device->Ended()) && m_device->Ended())
            lines.push_back("loader ended");
        const auto violations = m_device->Violations();
        for (; m_violations < violations.size(); ++m_violations)
            lines.push_back("protocol violation: " + violations[m_violations]);
        return lines;
    }
    std::shared_ptr<RdaDevice> m_device;
    fs::path m_out;
    SettledDump m_dump;
    Watched<bool> m_fcs{false}, m_ended{false};
    std::size_t m_violations = 0;
};

class MtkBehaviour : public OwnPortBehaviour {
public:
    MtkBehaviour(std::unique_ptr<ModemSim> sim, fs::path out) : OwnPortBehaviour(std::move(sim)), m_out(std::move(out))
    {
        m_device = MtkDevice::Install(*m_sim, MtkDeviceOptions{});
    }
    Lines Poll() override
    {
        Lines lines;
        const auto images = m_device->Images();
        // There is no settling here: an image is written once, at the first poll that finds it in
        // the list. The file is named after the image's own index and not its position, so a later
        // image with the same index replaces the file.
        for (; m_images < images.size(); ++m_images) {
            const fs::path file = m_out / ("mtk-image-" + std::to_string(images[m_images].index) + ".bin");
            lines.push_back(DumpLine(file, images[m_images].bytes.size(), WriteBytes(file, images[m_images].bytes)));
        }
        if (m_finished.Changed(m_device->Finished()) && m_device->Finished())
            lines.push_back("download finished");
        if (m_meta.Changed(m_device->InMeta()) && m_device->InMeta())
            lines.push_back("META mode");
        const auto deleted = m_device->Deleted();
        for (; m_deleted < deleted.size(); ++m_deleted)
            lines.push_back("deleted " + deleted[m_deleted]);
        return lines;
    }
    std::shared_ptr<MtkDevice> m_device;
    fs::path m_out;
    std::size_t m_images = 0, m_deleted = 0;
    Watched<bool> m_finished{false}, m_meta{false};
};

class PellamBehaviour : public OwnPortBehaviour {
public:
    // The first Pellam device writes "pellam-image.bin", a further one "<port name>-image.bin".
    PellamBehaviour(std::unique_ptr<ModemSim> sim, fs::path out, const std::string& portName) :
        OwnPortBehaviour(std::move(sim)), m_out(std::move(out)),
        m_file(portName.empty() || portName == "pellam" ? "pellam-image.bin" : portName + "-image.bin")
    {
        m_device = PellamDevice::Install(*m_sim, PellamDeviceOptions{});
    }
    Lines Poll() override
    {
        Lines lines;
        const int runs = m_device->Requests(PellamStep::Run);
        const int ends = m_device->Requests(PellamStep::End);
        const auto image = m_device->Image();
        // Requests to end and to run count as changes too, so the image is written again once they
        // have settled. An image of 4096 bytes with one end gives 4096 * 1009 + 7 = 4132871, and a
        // run after it gives 4132872.
        if (m_dump.Due(image.size() * 1009u + static_cast<std::uint64_t>(ends) * 7u + static_cast<std::uint64_t>(runs))) {
            const fs::path file = m_out / m_file;
            lines.push_back(DumpLine(file, image.size(), WriteBytes(file, image)));
        }
        // Not held back by the settling, so the line for a run comes at least one poll before the
        // dump which that run causes. The number in brackets is the total so far; two runs between
        // polls give a single line.
        if (m_runs.Changed(runs))
            lines.push_back("run new software (" + std::to_string(runs) + ")");
        return lines;
    }
    std::shared_ptr<PellamDevice> m_device;
    fs::path m_out;
    std::string m_file;
    SettledDump m_dump;
    Watched<int> m_runs{0};
};

// Takes the base pointer, so a pointer to any derived behaviour converts at the call and every
// start function can return the same Result type.
Result<std::unique_ptr<RunningBehaviour>> Started(std::unique_ptr<RunningBehaviour> behaviour)
{
    return behaviour;
}

// For the behaviours of the module's port: make the behaviour, install its rows.
template <class B, class... Args>
Result<std::unique_ptr<RunningBehaviour>> OnModulePort(const BehaviourSetup& setup, Args&&... args)
{
    auto b = std::make_unique<B>(std::forward<Args>(args)...);
    // The module is installed only after the behaviour has its final place on the heap. Moving the
    // pointer afterwards does not move the module, so its address stays valid for as long as the
    // behaviour lives.
    b->m_module.Install(*setup.modulePort);
    return Started(std::move(b));
}

// Line ends are stripped because the player adds its own, so files with LF and with CRLF play
// alike. Blank lines are dropped. A file that cannot be opened gives an empty list, which the
// caller treats like a file without sentences.
std::vector<std::string> ReadSentences(const fs::path& file)
{
    std::vector<std::string> sentences;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            sentences.push_back(line);
    }
    return sentences;
}

}  // namespace

Result<std::unique_ptr<ModemSim>> OpenDevicePort() { return ModemSim::Open(SlaveSide::Released); }

std::vector<std::string> BehaviourCommandHelp()
{
    // Asks short-lived instances that are attached to no port, so CommandHelp must not depend on
    // one. A further behaviour with commands has to be added here as well, since the table is not
    // consulted.
    Lines help;
    for (const std::string& line : SmsBehaviour().CommandHelp())
        help.push_back(line);
    for (const std::string& line : VoiceBehaviour().CommandHelp())
        help.push_back(line);
    return help;
}

const std::vector<BehaviourEntry>& Behaviours()
{
    // Built at the first call and kept until the program ends, so callers may hold references to
    // its entries. The bool tells whether the entry brings its own port; those with false need
    // modulePort set in their setup, and the start functions that read options need that pointer
    // too.
    static const std::vector<BehaviourEntry> kEntries = {
        {"sms", "SMS storage in SIM and module memory, text and PDU mode, sending after the prompt", false,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             // Written out instead of using OnModulePort because this behaviour also has to know
             // the port itself, for the messages that Command delivers.
             auto b = std::make_unique<SmsBehaviour>();
             b->m_sim = s.modulePort;
             b->m_module.Install(*s.modulePort);
             return Started(std::move(b));
         }},
        {"home", "identity of the module family (ATI Revision), SIM ready, registered, signal and operator", false,
         [](const BehaviourSetup& s) { return OnModulePort<HomeBehaviour>(s, *s.options); }},
        {"tcpip", "the module's TCP/IP stack, reaching the echo server on 127.0.0.1, and the cell locator", false,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             auto b = std::make_unique<TcpIpBehaviour>(*s.options);
             // Checked before Install, so a failed start leaves no TCP/IP rows behind on the
             // shared AT port.
             if (!b->m_echo.ok())
                 return Error::Make(ErrorKind::System, "the echo server found no free port on 127.0.0.1");
             // Written back into the caller's options, the one place where a start function
             // changes its setup. The value is there before the module's rows are installed.
             s.options->echoPort = b->m_echo.Port();
             b->m_module.Install(*s.modulePort);
             return Started(std::move(b));
         }},
        {"nv", "NV items behind AT+JNVR / AT+JNVW", false,
         [](const BehaviourSetup& s) { return OnModulePort<NvBehaviour>(s); }},
        {"mms", "the MMS client and its RAM file system", false,
         [](const BehaviourSetup& s) { return OnModulePort<MmsBehaviour>(s, *s.options); }},
        {"voice", "voice calls (ATD<number>;, ATA, ATH, AT+CLCC) and the audio commands", false,
         [](const BehaviourSetup& s) { return OnModulePort<VoiceBehaviour>(s); }},
        {"ppp", "ATD*99# hands the line to a PPP peer (LCP, IPCP) that echoes UDP datagrams", false,
         [](const BehaviourSetup& s) { return OnModulePort<PppBehaviour>(s); }},
        {"nmea", "plays the --nmea file on a port of its own, one sentence every --nmea-pace ms", true,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             auto sentences = ReadSentences(s.options->nmeaFile);
             // Refused here because the player cannot run on an empty list. It is tested before
             // the port is opened, so a wrong file name does not create a pty first.
             if (sentences.empty())
                 return Error::Make(ErrorKind::InvalidArgument,
                                    "no sentences in the NMEA file \"" + s.options->nmeaFile.string() + "\"");
             auto sim = OpenDevicePort();
             if (!sim)
                 return sim.error();
             return Started(std::make_unique<NmeaBehaviour>(std::move(*sim), std::move(sentences), s.options->nmeaPace));
         }},
        {"dmss",
         "a Qualcomm module for the DMSS download: re-enumerates at each restart (back 7 s after its reset, as its "
         "firmware boots), writes what it got to dmss-*.bin; NV items 1, 2 and 5 behind its diagnostic port",
         true,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             DmssModuleOptions options;
             options.slave = SlaveSide::Released;
             options.device.dmssBlockSize = 4096;  // what the engines' programmers take
             // After its reset a module boots its firmware before its ports come back on the bus, seconds
             // later; a restore behind the download waits for them to appear.
             options.offBusAfterReset = std::chrono::milliseconds(7000);
             // The module gets the link's path because it points the link at its ports itself; the
             // other entries with a port of their own open a single pty through OpenDevicePort and
             // keep it.
             auto module = DmssModule::Open(s.linkPath.string(), options);
             if (!module)
                 return module.error();
             return Started(std::make_unique<DmssBehaviour>(std::move(*module), s.options->outDir));
         }},
        {"rda", "an RDA chip's boot monitor and loader, writes its flash to rda-flash.bin", true,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             auto sim = OpenDevicePort();
             if (!sim)
                 return sim.error();
             return Started(std::make_unique<RdaBehaviour>(std::move(*sim), s.options->outDir));
         }},
        {"pellam",
         "a module on Pellam's serial download protocol, writes the image to pellam-image.bin; given again, "
         "pellam-2, pellam-3... write pellam-2-image.bin...",
         true,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             auto sim = OpenDevicePort();
             if (!sim)
                 return sim.error();
             // The port's name goes along so that several of these devices can share one output
             // folder: "pellam" writes pellam-image.bin and "pellam-2" writes pellam-2-image.bin.
             return Started(std::make_unique<PellamBehaviour>(std::move(*sim), s.options->outDir, s.portName));
         }},
        {"mtk", "a MediaTek module's boot ROM, download agent and META mode, writes each image to mtk-image-<n>.bin",
         true,
         [](const BehaviourSetup& s) -> Result<std::unique_ptr<RunningBehaviour>> {
             auto sim = OpenDevicePort();
             if (!sim)
                 return sim.error();
             return Started(std::make_unique<MtkBehaviour>(std::move(*sim), s.options->outDir));
         }},
    };
    return kEntries;
}

}  // namespace corv::modemsim
