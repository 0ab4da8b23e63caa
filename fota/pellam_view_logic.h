// What the downloader's window decides, apart from the window: the entries of the four COM lists, which rows
// Start runs, which buttons are enabled, the lines of the log pane and the log files, the look of a status
// field, and the load step that (re)reads Config.ini and the firmware's version bytes.
#pragma once

#include "common/ini_file.h"
#include "fota/pellam_config.h"

#include <array>
#include <ctime>
#include <string>
#include <vector>

namespace corv::fota {

inline constexpr int kRowCount = 4;
inline constexpr const char* kNoUse = "No Use";
// Longest texts of a row's message and status fields, and of one line of the log pane.
inline constexpr std::size_t kMessageLimit = 511;
inline constexpr std::size_t kStatusLimit = 31;
inline constexpr std::size_t kLogLineLimit = 1024;

using RowFlags = std::array<bool, kRowCount>;

// "No Use", then every port number as decimal text in the order given (ascending from GetComPorts).
std::vector<std::string> ComListEntries(const std::vector<int>& ports);

// The COM number of a list selection: 0 for "No Use" (index 0) or no selection, else the entry's leading
// decimal number.
int ComFromSelection(int index, const std::string& text);

struct RowStart {
    int row;  // 1 to 4
    int com;
};

// The rows Start runs: idle ones with a COM number of 1 or more, in row order. Two rows may name the same
// port; the second to open it fails there.
std::vector<RowStart> RowsToStart(const RowFlags& idle, const std::array<int, kRowCount>& com);

// The log pane's line when Start found no row to run (empty while rows run: Start then only adds rows):
// whether the PC has no port at all, or no idle row has one chosen.
std::string NothingToStartText(bool anyPort, bool anyRowRunning);

struct ButtonStates {
    bool start = true;          // while at least one row is idle
    bool selectBinFile = true;  // only while every row is idle
};
ButtonStates ButtonStatesFor(const RowFlags& idle);

// One line of the log pane: "Sys Info:" for row 0, "COM%02d:" with the row's port for rows 1 to 4, no
// prefix otherwise; the line (prefix and text) is cut to 1024 characters, never inside a UTF-8 character.
std::string LogPaneLine(long row, int comNumber, const std::string& text);

// A text cut to at most `limit` bytes, never inside a UTF-8 character.
std::string CutText(const std::string& text, std::size_t limit);

enum class StatusLook { Normal, Pass, Fail };
// Pass for a text with "Pass" or "PASS", else Fail for one with "Fail" or "FAIL".
StatusLook StatusLookOf(const std::string& text);

// "Log_<kind>.log" in the folder, and the line appended to it for a text:
//   1 "%d-%d-%d; %d:%d:%d --> " text     2 the same with "<-- "
//   0 "======================< " text " >======================"     3 "Info ===> " text    else text
std::string LogFilePath(const std::string& folder, long kind);
std::string LogFileLine(long kind, const std::tm& local, const std::string& text);
// Appends the line whole or not at all; false when the file cannot be opened or written, with the reason in `why`
// when given (a line the file took only part of is cut off again). What is not a regular file at the path is
// refused without waiting on it.
bool AppendLogFile(const std::string& folder, long kind, const std::tm& local, const std::string& text,
                   std::string* why = nullptr);

struct LoadStepResult {
    PellamSettings settings;
    // Lines for the log pane, all of row 0 ("Sys Info:").
    std::vector<std::string> log;
};

// Reads the five settings (a settings file that is refused is logged with the reason, and the defaults
// apply) or, when `held` is given, takes those instead (a choice the file did not take holds for the run),
// then the firmware's first four bytes (none while no file is set): a file that cannot be opened logs
// "Open Bin File to Get Ver Info Fail!" with the reason (what is not a regular file is refused without
// waiting on it); one shorter than four bytes logs nothing; with Show_Debug the four
// bytes are logged as "%02X " groups.
LoadStepResult RunLoadStep(const CIniFile& ini, const PellamSettings* held = nullptr);

}  // namespace corv::fota
