// Data log files: everything the data view renders is appended, as rendered, to a file named from a prefix and
// its creation time. A file is continued across runs while the prefix stays the same (its name is kept in
// "tempfile_log.txt" in the param folder) and a new one is started when the next text would pass the size limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"

namespace corv {

// The data log keys of sysparam.ini, section sysparam.
struct DataLogSettings {
    int savelog = 0;
    std::string logpath;  // empty: the user's data folder
    std::string logname_prefix = "moduletest";
    std::int32_t logfilesize_limited = 50000;
};

// The size limit as the settings dialog reads it: a signed 32-bit decimal number, surrounding blanks allowed.
// Anything else is refused rather than stored as 0 (which would start a new file for every text).
Result<std::int32_t> ParseDataLogSizeLimit(std::string_view text);

inline constexpr std::string_view kDataLogCreateFailed = "Fail to create the log file , system will not save log!";
// Told when the data log file `file` refuses a text: names its folder and the file, and what is lost.
std::string DataLogWriteFailedText(const std::filesystem::path& file);
// Told when the file named as the current one is no regular file (a FIFO, a device, a folder): it is left as it
// is and a new file is started.
std::string DataLogNotRegularText(const std::filesystem::path& file);
inline constexpr std::string_view kLastLogNameFile = "tempfile_log.txt";
inline constexpr std::size_t kMaxLastLogNameBytes = 4096;  // it holds one file name

class DataLogFiles {
public:
    // paramDir holds the last-name file; userDataDir is the folder used while `logpath` is empty.
    DataLogFiles(std::filesystem::path paramDir, std::filesystem::path userDataDir, Clock& clock = SystemClock());
    ~DataLogFiles();
    DataLogFiles(const DataLogFiles&) = delete;
    DataLogFiles& operator=(const DataLogFiles&) = delete;

    DataLogSettings& Settings() { return m_settings; }
    const DataLogSettings& Settings() const { return m_settings; }
    void SetSettings(const DataLogSettings& settings) { m_settings = settings; }

    // Told the text of the main frame's log-file field (" Log file: <path>" or empty) whenever it is set.
    std::function<void(const std::string&)> onLogField;
    // Told when a log file cannot be created (the error names the path and the reason). Logging is off from
    // then on (`savelog` 0 in memory; the settings file keeps its value) until the settings choose a file again:
    // nothing shown meanwhile goes to any file, so no text lands out of its place.
    std::function<void(std::string_view message, const Error& error)> onCreateFailed;
    // Also told, with DataLogWriteFailedText, when a text cannot be written into the current file (a full
    // disk, a file that takes no more bytes): that text is lost and logging goes on. Told once per outage: the
    // texts that follow are lost too until the file takes them again, and no new file is started meanwhile (it
    // would take nothing either, and a full folder would fill with empty files). Once the file grew past the
    // point where it refused a write (so a refused write would be taken now, not just small texts squeezed
    // into the room it still had; after another hand changed the file, any write it takes), its next failure
    // is a new outage and is told again. A line the module sends often reaches the log in
    // several texts (its blocks): a line goes into the file whole or not at all. Every failure cuts the file
    // back to the end of its last whole line, and what is left of the line it lost is dropped as it arrives,
    // so the next line in the file begins on a line of its own after the last whole one.
    // Also told, with DataLogNotRegularText, when the file to be continued is a FIFO, a device or a folder (or a
    // link to one): nothing is written to it and the log goes on in a new file.

    // Chooses the current file when logging is on: continues the last file while the prefix is unchanged,
    // else starts a new one. Run at start and after the settings were saved.
    void SelectDataLogFile();
    // After the settings were saved: when logging is on and no file was chosen (no last file to continue), the
    // new file is started now, so a folder that takes no file is told at once and not at the next text.
    void StartFileIfNoneChosen();
    // Appends one rendered text, starting a new file first when there is no current file or the text would
    // make the current one pass the size limit.
    void WriteDataLog(std::string_view text);
    // With batching on, texts gather in memory (up to 64 KiB) until FlushDataLog, so a busy data view costs a
    // write per display update instead of one per text. Off by default: every text is written at once.
    void SetBatched(bool batched);
    void FlushDataLog();
    // Creates the file (never over an existing one) and makes it current; on failure logging goes off.
    Status CreateDataLogFile(const std::filesystem::path& path);

    // Full path of the current file; empty when there is none.
    const std::string& DataLogPath() const { return m_strDataLogPath; }
    // 1 once a current file was created or found, 0 after a failure.
    int DataLogOpen() const { return m_bDataLogOpen; }

    // The folder the log files go to.
    std::filesystem::path LogFolder() const;

private:
    std::string ReadLastLogName() const;
    void WriteLastLogName();
    bool StartNewFile();
    bool OpenCurrent();
    void CloseCurrent();
    void Fail(const Error& error);
    void TellNotRegular(const std::string& path, unsigned mode);
    void MakeCurrent(std::string path);
    void ShowField(std::string text);
    // Drops what is left of a lost line from the front of a text; the rest of the text, if any, begins a line.
    std::string_view SkipRestOfLostLine(std::string_view text);
    // The file refused a write: it is cut back to the end of its last whole line (the file the line began in
    // too, when it began before a size-limit roll-over).
    void CutBackToWholeLines(std::int64_t offset);

    std::filesystem::path m_paramDir;
    std::filesystem::path m_userDataDir;
    Clock& m_clock;
    DataLogSettings m_settings;
    std::string m_strDataLogPath;
    int m_bDataLogOpen = 0;
    // The current file stays open between writes: the data view may log tens of thousands of texts a second.
    // It is checked before every write, so a removed file is noticed.
    int m_fd = -1;
    std::string m_fdPath;
    std::int64_t m_fileSize = 0;
    std::string m_pending;
    bool m_batched = false;
    std::string m_lastNameWritten;
    std::string m_fieldText;
    bool m_fieldShown = false;
    // The current file refused the last write: the texts are tried on it until it takes them again.
    bool m_writeFailing = false;
    bool m_writeFailureTold = false;  // the outage now going on was told
    // The furthest the current file reached when it refused a write in this outage; -1 when none did.
    std::int64_t m_refusedAt = -1;
    // Where the line now being written began in the current file: its size when its last text ended a line.
    std::int64_t m_lineStart = 0;
    // The file's size as this program last left it; a file another hand changed since has its new end taken as
    // the end of a whole line (bytes this program did not write are never cut).
    std::int64_t m_knownEnd = -1;
    // The line began in the file before a size-limit roll-over: that file and where the line begins in it.
    std::string m_lineBeganIn;
    std::int64_t m_lineBeganAt = 0;
    // A write failed inside a line: the rest of that line, up to its line end, is dropped when it comes.
    bool m_skipToLineEnd = false;
};

}  // namespace corv
