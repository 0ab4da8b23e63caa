// The script page's rows and their files. A script file is a private-profile file with one section per
// stored row ("1" to "20"), each holding the keys Cho, CMD, HEX, Enter, Delay, Compare and Errors. The page
// shows 25 rows; only rows 1 to 20 are stored, checked and run.
#pragma once

#include "platform/result.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corv {

inline constexpr int kScriptRows = 25;
inline constexpr int kStoredScriptRows = 20;
// A value read from a script file keeps at most this many characters.
inline constexpr std::size_t kScriptValueMax = 259;
inline constexpr const char* kDefaultScriptFile = "Tessel_ATC.ini";

// One row of the page. A default row is a cleared one (what "Clear all" leaves).
struct ScriptRow {
    bool chosen = false;
    std::string command;     // the command line as typed
    bool hex = false;        // the command line is hex digits sent as bytes
    bool enter = false;      // CR LF follows the command line
    std::string delay;       // the reply collection time in ms, as typed (may be empty)
    std::string compare;     // text the reply must hold
    bool operator==(const ScriptRow&) const = default;
};

using StoredScript = std::array<ScriptRow, kStoredScriptRows>;

// Rows 1 to 20 of a script file. A missing file, section or key gives the defaults: not chosen, no
// command, text mode, Enter on, delay "500", nothing expected.
StoredScript ReadScriptFile(const std::filesystem::path& file);
// Writes rows 1 to 20 into sections "1" to "20", keys in file order, Errors empty; other lines of an
// existing file stay. Nothing for an empty path.
Status WriteScriptFile(const std::filesystem::path& file, const StoredScript& rows);

// The leading decimal number of a text: blanks, a sign, digits (0 when there are none); large values
// saturate instead of overflowing.
long long LeadingNumber(std::string_view text);

// Row number (1..20) of the first chosen row whose delay is not empty and not within 0..50000, none when
// every chosen row may run.
std::optional<int> FirstImproperDelayRow(const StoredScript& rows);
// The run's collection time of a row: blanks trimmed, empty gives 1000 ms, a negative value 0.
long long RowDelayMs(std::string_view delay);
// "The delay time parameter in %dth row is improper !"
std::string ImproperDelayText(int row);

// The cycle dialog's check: cycles 1..999999, pause 0..5000 ms.
struct CycleSettings {
    int cycles = 1;
    int pauseMs = 1000;
};
std::optional<CycleSettings> ParseCycleSettings(std::string_view cycles, std::string_view pauseMs);

// The expected-reply check: the expected text (blanks trimmed, any case) must occur somewhere in what was
// received during the row's delay, the module's echo of the command included. Script rows check partial
// texts ("CSQ:", "READY"), so it is not matched as a whole line. An empty expected text always passes.
bool ReplyHasExpectedText(std::string_view reply, std::string_view expected);

}  // namespace corv
