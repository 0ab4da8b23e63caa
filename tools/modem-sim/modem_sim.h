// A scripted cellular module on a pseudo-terminal, for tests only.
//
// The simulator owns the master side of a pty pair; code under test opens the slave path like any serial
// device. It interprets AT command lines the way a module does (echo, verbose or numeric result codes,
// the "> " text prompt ended by Ctrl+Z or cancelled by Esc), answers from scenario tables that tests fill
// with their module's behaviour, sends unsolicited result codes on request and can cut every reply into
// blocks with pauses between them. A byte handler can take the stream over for data modes and download
// protocols.
//
// All I/O runs on one thread of the simulator. Scenario handlers and byte handlers run on that thread and
// may call every public member.
//
// The slave side is either held by the simulator for its whole life (in-process tests: a client may close
// and reopen it without the master seeing a hang-up) or released once it is set up (a device for another
// process, which must find the port free, as a serial port layer that refuses ports others hold open
// does). A released pty hangs up on the master side whenever no client has it open; the simulator then
// waits for the next open without polling the master, drops what it had queued for the gone client,
// and carries on when a client opens the device again.
#pragma once

#include "platform/result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corv::modemsim {

// The characters that end a message or data entry (CTRL-Z sends it, ESC cancels it).
inline constexpr char kCtrlZ = 0x1A;
inline constexpr char kEsc = 0x1B;

class ModemSim;

// What the module does with one command line.
struct ScenarioRow {
    // ECMAScript regular expression, matched case-insensitively against the whole command line
    // (without its CR), e.g. R"(AT\+CMGS=.*)".
    std::string command;
    // Information lines sent before the final result. A line may hold CR LF itself, for replies that
    // carry a payload ("+JIRD: 5\r\nhello").
    std::vector<std::string> lines;
    // Final result in its verbose form: "OK", "ERROR", "+CME ERROR: 10", "CONNECT". Empty sends none.
    std::string final = "OK";
    // Send the "> " prompt first and collect text until Ctrl+Z; `lines` and `final` follow the Ctrl+Z.
    // Esc cancels the text and answers "OK".
    bool prompt = false;
    // When set, called instead of the reply above (with the command line), e.g. to answer from the
    // command's arguments or to hand the stream to a byte handler after "CONNECT".
    std::function<void(ModemSim& sim, const std::string& command)> action;
};

using Scenario = std::vector<ScenarioRow>;

// How replies to commands are cut into blocks on the wire. Echo is sent as the bytes arrive and is not cut.
struct ReplyBlocks {
    std::vector<std::size_t> cuts;        // offsets into each reply where a new block starts
    std::chrono::milliseconds gap{0};     // pause between two blocks
    std::chrono::milliseconds delay{0};   // pause between the command's CR and the first block
};

// Takes every received byte while installed (no echo, no command interpretation).
using ByteHandler = std::function<void(ModemSim& sim, std::string_view bytes)>;

// The result code forms of V.250: "\r\n<text>\r\n" in verbose mode (ATV1); in numeric mode (ATV0) the
// known final results become "<code>\r" and other text is sent as "<text>\r\n".
std::string FormatResult(std::string_view text, bool verbose);
std::string FormatInformation(std::string_view text, bool verbose);
// Numeric code of a final or unsolicited result (OK 0, CONNECT 1, RING 2, NO CARRIER 3, ERROR 4,
// NO DIALTONE 6, BUSY 7, NO ANSWER 8), -1 for text without one.
int NumericResultCode(std::string_view text);

// Whether the simulator keeps the slave side open after setting it up.
enum class SlaveSide { Held, Released };

class ModemSim {
public:
    // Opens a pty pair in raw mode and starts the simulator's thread.
    static Result<std::unique_ptr<ModemSim>> Open(SlaveSide slave = SlaveSide::Held);
    // Runs on the master side of a pty that someone else made and owns (a mocked device node): the
    // simulator never closes it; HangUp leaves the number pointing at /dev/null. SlavePath is empty.
    static Result<std::unique_ptr<ModemSim>> OnMaster(int master);
    ~ModemSim();
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    // Path of the slave side, e.g. "/dev/pts/7".
    const std::string& SlavePath() const { return m_slavePath; }

    // Rows are tried in the order added, before the built-in commands (AT, ATE, ATV, ATZ); a command
    // that nothing matches gets "ERROR".
    void AddScenario(const Scenario& rows);
    void ClearScenario();

    void SetEcho(bool on);
    bool Echo() const;
    void SetVerbose(bool on);
    bool Verbose() const;
    void SetReplyBlocks(ReplyBlocks blocks);

    // An unsolicited result code, formatted for the current ATV setting ("RING" -> "\r\nRING\r\n").
    void InjectUrc(std::string_view text);
    // Exactly these bytes, after the output already queued and a further pause.
    void InjectRaw(std::string_view bytes, std::chrono::milliseconds after = std::chrono::milliseconds{0});

    // For scenario actions and byte handlers: a reply (information lines and final result), cut into
    // blocks as SetReplyBlocks says.
    void Reply(const std::vector<std::string>& lines, std::string_view final);
    // Installs a byte handler (data mode); an empty handler returns to command mode.
    void SetByteHandler(ByteHandler handler);
    // For a byte handler that has just returned to command mode: these bytes, which it did not take, are
    // read as command input.
    void TakeAsCommands(std::string_view bytes);

    // What the simulator received: command lines in order, every raw byte, the texts sent after prompts.
    std::vector<std::string> Commands() const;
    std::string Received() const;
    std::vector<std::string> PromptTexts() const;
    void ClearRecords();

    // True once `count` command lines (or `bytes` raw bytes) have been received; false after the time-out.
    bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForReceived(std::size_t bytes, std::chrono::milliseconds timeout) const;
    // True once every queued output byte was written to the pty.
    bool WaitOutputDrained(std::chrono::milliseconds timeout) const;
    // True while nothing is on its way in either direction: every byte the client wrote has been taken by
    // the simulator, and every byte queued for the client was written and read by it (with the slave side
    // released, only the simulator's side is known).
    bool LineQuiet() const;

    // The cable is pulled: the pty is closed on the simulator's side, so the client's port sees a hang-up
    // (end of file, POLLHUP) as on an unplugged USB module, and the device path goes away. Nothing is
    // sent or received afterwards. Any thread, also a scenario action; returns once the pty is closed.
    void HangUp();
    bool HungUp() const;
    // The simulator pulls the cable itself once the client has sent this many bytes (as Received() counts
    // them, since the records were last cleared): a module unplugged in the middle of what it is being sent.
    // 0: never. The bytes that reach the count are still handed on, but nothing answered to them goes out.
    void HangUpAfterReceived(std::size_t bytes);
    // While refused, the device path takes no new open (it fails with an input/output error); a client that
    // has it open goes on reading and writing. Any thread.
    void RefuseOpens(bool refuse);
    // While held, the simulator reads nothing the client sends: the pty fills and the client's writes wait, as
    // with a module that holds the line. Released, it reads on. Any thread.
    void HoldInput(bool hold);
    // With the slave side released: true while a client has the device open (as far as the simulator
    // has seen), and the number of times a client opened it.
    bool ClientAttached() const;
    int Attachments() const;
    // True once a client has the device open (or, with `attached` false, once none has); false after
    // the time-out.
    bool WaitClientAttached(bool attached, std::chrono::milliseconds timeout) const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Pending {
        TimePoint due;
        std::string bytes;
    };
    enum class State { Command, Prompt };

    ModemSim(int master, int slave, int wakeRead, int wakeWrite, std::string slavePath);
    void Run();
    // Simulator thread: reads what the client sent; false when the client is gone (hang-up).
    bool ReadMaster(char* buf, std::size_t size);
    void OnClientGone();
    void OnClientOpened();
    void CloseLine();
    void Wake();
    void OnBytes(std::string_view bytes);
    void OnCommandLine(const std::string& line);
    bool RunBuiltIn(const std::string& line);
    void RespondToRow(const ScenarioRow& row, const std::string& line);
    // Caller holds m_mutex.
    void QueueLocked(std::string bytes, std::chrono::milliseconds after);
    void QueueReplyLocked(const std::string& reply);
    std::string FormatReplyLocked(const std::vector<std::string>& lines, std::string_view final) const;

    int m_master = -1;
    int m_slave = -1;      // held: kept open so the master never sees a hang-up when a client closes
    int m_opens = -1;      // released: inotify descriptor that reports opens of the slave path
    bool m_ownsMaster = true;  // false: a borrowed master (a mocked device node), never closed here
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::string m_slavePath;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::atomic<bool> m_holdInput{false};
    bool m_hangUp = false;     // asked for
    bool m_hungUp = false;     // done: the pty is closed
    std::size_t m_hangUpAfter = 0;  // received bytes after which the cable goes; 0: never
    bool m_attached = true;    // released: a client has the slave open
    int m_attachments = 0;
    std::thread::id m_threadId;
    bool m_threadDone = false;
    bool m_echo = true;
    bool m_verbose = true;
    ReplyBlocks m_blocks;
    Scenario m_scenario;
    ByteHandler m_handler;
    std::deque<Pending> m_out;
    TimePoint m_lastDue{};

    // Simulator thread only.
    State m_state = State::Command;
    std::string m_line;
    std::string m_promptText;
    ScenarioRow m_promptRow;

    // Records, under m_mutex.
    std::vector<std::string> m_commands;
    std::string m_received;
    std::vector<std::string> m_promptTexts;

    std::thread m_thread;
};

}  // namespace corv::modemsim
