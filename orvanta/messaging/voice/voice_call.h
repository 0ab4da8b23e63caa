// The call control of the voice pages, apart from their windows: the call state and what each state shows,
// the reaction to received lines (RING, NO CARRIER, the call information notice) and to the replies of the dial,
// hang-up and call-list jobs, the call-list poll and the call clock. The keypad's rules and the dial command
// are here too.
//
// A VoiceCallControl lives on the window's thread: the page hands it received lines and, marshalled from
// the job thread, the replies of its jobs; it answers through VoiceCallActions.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

// The call states; 1 to 6 are the <stat> of a "+CLCC:" line plus one.
enum VoiceCallState {
    CALL_IDLE = 0,
    CALL_ACTIVE = 1,
    CALL_HELD = 2,
    CALL_DIALING = 3,
    CALL_ALERTING = 4,
    CALL_INCOMING = 5,
    CALL_WAITING = 6,
};

// The <stat> text "0" to "5" exactly; anything else is CALL_IDLE.
VoiceCallState ClccStatToCallState(std::string_view stat);

inline constexpr int kCallListTimerId = 111;
inline constexpr std::chrono::milliseconds kCallListPeriod{3000};

// The job queue carries a command of at most 131 characters: "ATD" + number + ";" leaves 127 for the number.
inline constexpr std::size_t kMaxAtJobCommand = 131;
inline constexpr std::size_t kMaxDialNumber = kMaxAtJobCommand - 4;

enum class DialNumberCheck { Ok, Empty, TooLong, NotDialable };
// A number goes into the dial command as it is: only the characters of a dial string ("0"-"9", "*", "#",
// "+") may reach the module, never a ';' or a line end that would change the command.
DialNumberCheck CheckDialNumber(std::string_view number);
// What the user is told about a number that is not dialled; empty for Ok and Empty (an empty box does nothing).
std::string DialNumberProblem(DialNumberCheck check);
// "ATD<number>;"
std::string DialCommand(std::string_view number);

// The keypad's long presses, from how long the button was held.
inline constexpr std::uint32_t kZeroPlusHoldMs = 500;
inline constexpr std::uint32_t kClearHoldMs = 2000;
// "0/+": "+" when held more than 500 ms, else "0".
std::string_view ZeroKeyText(std::uint32_t heldMs);
// C: the number without its last character, or empty when held more than 2000 ms.
std::string EraseKeyResult(std::string_view number, std::uint32_t heldMs);

// What a call-list reply ("+CLCC: <id>,<dir>,<stat>,<mode>,<mpty>[,"<number>",<type>]" lines) says.
struct CallListReading {
    bool listed = false;                        // a call line was found
    std::optional<VoiceCallState> state;        // its state, when its <stat> is there
    std::optional<std::string> number;          // the text between its quotes, when both are there
};
// The call page: the first "+CLCC:" line counts, whatever its mode.
CallListReading ReadCallList(std::string_view reply);
// The tab page: every "+CLCC:" line of a voice call (<mode> 0) with at least six values counts, the last
// one wins; other lines are skipped.
CallListReading ReadTabCallList(std::string_view reply);
// The number of a call-information notice: "+JIND: "ccinfo",...,"<number>"..." -> the text between the
// first two quotes after "ccinfo" and 7 characters; nothing for another line, a missing quote or quotes
// with a line break between them.
std::optional<std::string> CcinfoNumber(std::string_view line);

class VoiceCallActions {
public:
    virtual ~VoiceCallActions() = default;
    virtual void EnableCall(bool enable) = 0;
    // "CALL"/"End" or "Answer"/"Decline".
    virtual void SetCaptions(std::string_view call, std::string_view end) = 0;
    virtual void EnableMute(bool enable) = 0;
    virtual void UntickMute() = 0;
    virtual void ShowStatus(bool show) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetNumber(const std::string& number) = 0;
    virtual void StartCallListTimer() = 0;
    virtual void KillCallListTimer() = 0;
    // Queues "AT+CLCC" with the call-list completion.
    virtual void QueueCallList() = 0;
};

class VoiceCallControl {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    enum class Page { Call, Tab };

    VoiceCallControl(Page page, int family, VoiceCallActions& actions, Clock clock = {});

    VoiceCallState State() const { return m_state; }
    bool Polling() const { return m_bPolling; }
    bool ClockRunning() const { return m_bClockRunning; }
    // End reads "Decline" (and CALL "Answer") from an incoming call until the page is idle again.
    bool ShowsIncomingCaptions() const { return m_incomingCaptions; }

    void SetCallState(VoiceCallState state);
    // A complete received line; only whole result lines count ("STRING" in a message is no RING).
    void OnRxLine(std::string_view line);
    // Completions of the jobs, with the job's own reply and its result (SAW_OK, SAW_ERROR, ...).
    void DialJobDone(const std::string& reply, int result);
    // The answer (ATA) as the dial, and an OK makes the call active at once.
    void AnswerJobDone(const std::string& reply, int result);
    void HangUpJobDone(const std::string& reply, int result);
    void CallListJobDone(const std::string& reply, int result);
    // Timer 111.
    void OnCallListTimer();

private:
    void StopPolling();
    // Shows the number the module lists for the call, once per number: what the user typed into the box
    // after it (keypad digits during the call) stays until another number is listed.
    void ShowCallNumber(const std::string& number);
    std::chrono::steady_clock::time_point Now() const;

    Page m_page;
    int m_family;
    VoiceCallActions& m_actions;
    Clock m_clock;
    VoiceCallState m_state = CALL_IDLE;
    bool m_bPolling = false;
    bool m_bClockRunning = false;
    bool m_incomingCaptions = false;
    std::string m_listedNumber;  // the call's number last shown; empty while idle
    std::chrono::steady_clock::time_point m_clockStart{};
};

// The kinds the voice page factory makes a tab page for: 0 to 6, compared unsigned (a negative kind is none).
inline bool IsVoiceTabPageKind(int kind) { return static_cast<unsigned>(kind) <= 6u; }

// "Call Time:%.2f S" for a call of this many milliseconds.
std::string CallTimeText(std::int64_t elapsedMs);

}  // namespace corv
