#include "orvanta/core/data_log.h"

#include <cstdint>

#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

namespace corv {

namespace {

constexpr std::string_view kFieldPrefix = " Log file: ";

std::string FileTimeStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// A folder and a file name joined with one separator, also when the folder already ends with one.
std::string JoinFolder(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last-name file comes from disk: accept only a plain file name, never a path that leaves the log folder.
bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Creates the file only when nothing of that name exists, readable by its owner alone: logs hold all traffic.
Status CreateExclusive(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::FromErrno("create " + path, errno);
    ::close(fd);
    return {};
}

// On failure `written` tells how much went out before it.
Status WriteAll(int fd, const std::string& path, std::string_view text, std::size_t& written)
{
    written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::FromErrno("write " + path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Where the last line of a file begins: just after its last line end, looked for in its last 64 KiB. A file
// whose tail holds none begins its line at 0 when it is no longer than that, else it is taken as ending a line
// (nothing older than the tail is ever cut).
std::int64_t LastLineStart(int fd, std::int64_t size)
{
    constexpr std::int64_t kTail = 64 * 1024;
    const std::int64_t from = size > kTail ? size - kTail : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return size;
        got += static_cast<std::size_t>(n);
    }
    const std::size_t lf = tail.rfind('\n');
    if (lf != std::string::npos)
        return from + static_cast<std::int64_t>(lf) + 1;
    return from == 0 ? 0 : size;
}

}  // namespace

Result<std::int32_t> ParseDataLogSizeLimit(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string_view digits = text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return Error::Make(ErrorKind::Malformed, "The file size limit \"" + std::string(text) +
                                                     "\" is not a number of bytes.");
    return value;
}

std::string DataLogWriteFailedText(const std::filesystem::path& file)
{
    return "The data log file " + file.filename().string() + " in " + file.parent_path().string() +
           " could not be written: the text shown then is lost, and so is every text shown until the file can "
           "be written again.";
}

std::string DataLogNotRegularText(const std::filesystem::path& file)
{
    return "The data log file " + file.filename().string() + " in " + file.parent_path().string() +
           " is not a regular file: it is left as it is and the log goes on in a new file.";
}

DataLogFiles::DataLogFiles(std::filesystem::path paramDir, std::filesystem::path userDataDir, Clock& clock)
    : m_paramDir(std::move(paramDir)), m_userDataDir(std::move(userDataDir)), m_clock(clock)
{
}

DataLogFiles::~DataLogFiles()
{
    FlushDataLog();
    CloseCurrent();
}

void DataLogFiles::CloseCurrent()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fdPath.clear();
}

// Opens the current file for appending (never creating it) and reads its size. False when there is no current
// file: none chosen, or it was removed since it was opened.
bool DataLogFiles::OpenCurrent()
{
    if (m_strDataLogPath.empty())
        return false;
    if (m_fd >= 0 && m_fdPath != m_strDataLogPath)
        CloseCurrent();
    bool opened = false;
    struct stat st {};
    if (m_fd < 0) {
        // Opened without waiting and judged before a byte goes in: a FIFO would hold every write once full.
        m_fd = ::open(m_strDataLogPath.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_fdPath = m_strDataLogPath;
        opened = true;
        if (::fstat(m_fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            const std::string path = m_fdPath;
            CloseCurrent();
            TellNotRegular(path, st.st_mode);
            return false;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (::fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        CloseCurrent();
        return false;
    }
    m_fileSize = st.st_size;
    if (opened) {
        m_lineStart = LastLineStart(m_fd, m_fileSize);
        m_knownEnd = m_fileSize;
    }
    return true;
}

void DataLogFiles::SetBatched(bool batched)
{
    FlushDataLog();
    m_batched = batched;
}

void DataLogFiles::FlushDataLog()
{
    if (m_pending.empty())
        return;
    std::string text;
    text.swap(m_pending);
    // The file may have gone since the texts were taken: they then start a new one.
    if (m_batched && !OpenCurrent() && (!StartNewFile() || !OpenCurrent()))
        return;
    if (m_fd < 0)
        return;
    struct stat st {};
    const off_t before = ::fstat(m_fd, &st) == 0 ? st.st_size : -1;
    if (before >= 0 && before != m_knownEnd) {
        m_lineStart = before;
        m_lineBeganIn.clear();
        // Another hand changed the file: the room it had when it refused is not known any more, so the next
        // write it takes ends the outage.
        m_refusedAt = -1;
    }
    std::size_t written = 0;
    if (Status status = WriteAll(m_fd, m_fdPath, text, written); status) {
        m_fileSize = (before >= 0 ? before : m_fileSize) + static_cast<std::int64_t>(text.size());
        m_knownEnd = m_fileSize;
        if (const std::size_t lf = text.rfind('\n'); lf != std::string::npos) {
            m_lineStart = m_fileSize - static_cast<std::int64_t>(text.size() - lf - 1);
            m_lineBeganIn.clear();  // the line that began in the file before is whole now
        }
        m_writeFailing = false;
        // The outage is over once the file grew past the point where it stopped taking bytes: a write it
        // refused would be taken now. Texts that only fill the room the cut-back and the file's last disk
        // block left (however many) do not end it. Its next failure is then told again.
        if (m_writeFailureTold && m_fileSize > m_refusedAt) {
            m_writeFailureTold = false;
            m_refusedAt = -1;
        }
    } else {
        // The file keeps the lines that went out whole; the line the failure cut goes, with the pieces of it
        // that earlier texts wrote, and what is left of it is dropped as it comes. The texts after the cut
        // are lost whole.
        m_refusedAt = std::max(m_refusedAt, (before >= 0 ? before : m_fileSize) + static_cast<std::int64_t>(written));
        const std::size_t lf = text.rfind('\n', written == 0 ? std::string::npos : written - 1);
        const bool endedALine = written > 0 && lf != std::string::npos;
        if (before >= 0 && endedALine) {
            m_lineStart = before + static_cast<std::int64_t>(lf) + 1;
            m_lineBeganIn.clear();
        }
        CutBackToWholeLines(m_lineStart);
        m_skipToLineEnd = text.back() != '\n';
        m_writeFailing = true;
        if (!std::exchange(m_writeFailureTold, true) && onCreateFailed)
            onCreateFailed(DataLogWriteFailedText(m_fdPath), status.error());
    }
}

std::filesystem::path DataLogFiles::LogFolder() const
{
    return m_settings.logpath.empty() ? m_userDataDir : std::filesystem::path(m_settings.logpath);
}

std::string DataLogFiles::ReadLastLogName() const
{
    // One file name; anything that is no small regular file (a FIFO would block the start) names none.
    auto text = ReadBoundedFile(m_paramDir / kLastLogNameFile, kMaxLastLogNameBytes);
    if (!text)
        return {};
    std::string line = text->substr(0, text->find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return IsPlainFileName(line) ? line : std::string();
}

void DataLogFiles::WriteLastLogName()
{
    // Rewritten only when the name changes: the content would be the same on every text.
    std::string name = FileNamePart(m_strDataLogPath);
    if (name == m_lastNameWritten)
        return;
    if (!CheckReplaceable(m_paramDir / kLastLogNameFile, kMaxLastLogNameBytes))
        return;
    if (ReplaceFileWhole(m_paramDir / kLastLogNameFile, name, 0666).ok())
        m_lastNameWritten = std::move(name);
}

void DataLogFiles::ShowField(std::string text)
{
    if (m_fieldShown && text == m_fieldText)
        return;
    m_fieldText = std::move(text);
    m_fieldShown = true;
    if (onLogField)
        onLogField(m_fieldText);
}

void DataLogFiles::CutBackToWholeLines(std::int64_t offset)
{
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
        if (st.st_size > offset && ::ftruncate(m_fd, static_cast<off_t>(offset)) == 0)
            st.st_size = offset;
        m_fileSize = m_knownEnd = st.st_size;
    }
    if (!m_lineBeganIn.empty()) {
        (void)::truncate(m_lineBeganIn.c_str(), static_cast<off_t>(m_lineBeganAt));
        m_lineBeganIn.clear();
    }
}

std::string_view DataLogFiles::SkipRestOfLostLine(std::string_view text)
{
    if (!m_skipToLineEnd)
        return text;
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos)
        return {};
    m_skipToLineEnd = false;
    return text.substr(lf + 1);
}

// A file becomes the current one: its writing starts afresh, and a failure to write it is told.
void DataLogFiles::MakeCurrent(std::string path)
{
    // A line the last file holds part of goes on in this one: should it be lost, that part goes too.
    if (!m_strDataLogPath.empty() && m_fdPath == m_strDataLogPath && m_lineStart < m_fileSize) {
        m_lineBeganIn = m_strDataLogPath;
        m_lineBeganAt = m_lineStart;
    } else {
        m_lineBeganIn.clear();
    }
    m_lineStart = 0;
    m_bDataLogOpen = 1;
    m_strDataLogPath = std::move(path);
    m_writeFailing = false;
    m_writeFailureTold = false;
    m_refusedAt = -1;
}

// The file named as the current one is a FIFO, a device or a folder: it is not written, and the user is told.
void DataLogFiles::TellNotRegular(const std::string& path, unsigned mode)
{
    if (onCreateFailed)
        onCreateFailed(DataLogNotRegularText(path), Error::Make(ErrorKind::Malformed,
                                                                path + " is " + FileKindName(mode) +
                                                                    ", not a regular file"));
}

void DataLogFiles::Fail(const Error& error)
{
    // Logging is off before the user is told: a text shown while the message is up goes nowhere, also when
    // the folder appears meanwhile.
    m_bDataLogOpen = 0;
    m_strDataLogPath.clear();
    m_settings.savelog = 0;
    m_pending.clear();
    CloseCurrent();
    ShowField({});
    if (onCreateFailed)
        onCreateFailed(kDataLogCreateFailed, error);
}

Status DataLogFiles::CreateDataLogFile(const std::filesystem::path& path)
{
    FlushDataLog();
    Status created = CreateExclusive(path.string());
    if (!created && created.error().code != EEXIST) {
        Fail(created.error());
        return created;
    }
    // EEXIST: it appeared since it was found missing; it is the file wanted, so it is continued unchanged.
    MakeCurrent(path.string());
    return {};
}

bool DataLogFiles::StartNewFile()
{
    std::error_code ec;
    if (m_settings.logpath.empty())
        std::filesystem::create_directories(m_userDataDir, ec);

    const std::string folder = LogFolder().string();
    const std::string base = m_settings.logname_prefix + "_" + FileTimeStamp(m_clock.WallNow());
    // Two files started within one second would share a name: the later one gets "-2", "-3", ... (no
    // underscore, so the part before the last underscore is still the prefix and the next run continues it).
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string name = attempt == 1 ? base + ".txt" : base + "-" + std::to_string(attempt) + ".txt";
        const std::string path = JoinFolder(folder, name);
        Status created = CreateExclusive(path);
        if (created) {
            MakeCurrent(path);
            return true;
        }
        if (created.error().code != EEXIST) {
            Fail(created.error());
            return false;
        }
    }
    Fail(Error::Make(ErrorKind::Busy, "create " + JoinFolder(folder, base + ".txt") + ": every name is taken"));
    return false;
}

void DataLogFiles::SelectDataLogFile()
{
    FlushDataLog();
    m_writeFailing = false;
    m_writeFailureTold = false;
    m_refusedAt = -1;
    if (m_settings.savelog == 0) {
        m_pending.clear();
            ShowField({});
        return;
    }
    const std::string last = ReadLastLogName();
    const std::size_t underscore = last.rfind('_');
    if (underscore != std::string::npos) {
        if (last.substr(0, underscore) != m_settings.logname_prefix) {
            StartNewFile();
        } else {
            const std::string path = JoinFolder(LogFolder().string(), last);
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                if (S_ISREG(st.st_mode)) {
                    MakeCurrent(path);
                } else {
                    TellNotRegular(path, st.st_mode);
                    StartNewFile();
                }
            } else {
                (void)CreateDataLogFile(path);
            }
        }
    }
    if (m_settings.savelog == 0)
        return;  // Fail emptied the field
    ShowField(std::string(kFieldPrefix) + m_strDataLogPath);
    if (!m_strDataLogPath.empty())
        WriteLastLogName();
}

void DataLogFiles::StartFileIfNoneChosen()
{
    if (m_settings.savelog != 1 || !m_strDataLogPath.empty())
        return;
    if (!StartNewFile())
        return;  // Fail emptied the field and told why
    ShowField(std::string(kFieldPrefix) + m_strDataLogPath);
    WriteLastLogName();
}

void DataLogFiles::WriteDataLog(std::string_view text)
{
    if (m_settings.savelog == 0)
        return;
    text = SkipRestOfLostLine(text);
    if (text.empty())
        return;
    // With no current file (none chosen at start, or it was removed) a new one is started. Unbatched, the
    // file is looked at for every text; batched, when it is first opened and before every write.
    bool started = false;
    if ((!m_batched || m_fd < 0 || m_fdPath != m_strDataLogPath) && !OpenCurrent()) {
        if (!StartNewFile() || !OpenCurrent())
            return;
        started = true;
    }
    const std::int64_t size = m_fileSize + static_cast<std::int64_t>(m_pending.size());
    // A limit of 0 or less would start a file per text: the default stands in for it.
    const std::int64_t limit =
        m_settings.logfilesize_limited > 0 ? m_settings.logfilesize_limited : DataLogSettings{}.logfilesize_limited;
    if (!started && size + static_cast<std::int64_t>(text.size()) > limit) {
        FlushDataLog();
        // A new file follows only a file that took its texts. While the current one refuses them (a full
        // disk), a new one would take nothing either: the text is tried on the current file, which goes on
        // once it takes texts again (the texts gathered meanwhile may pass the limit by what one write
        // takes), and the next text after that starts the new file. A short text squeezed into the room the
        // full disk left does not end the outage: a new file would be refused as well, the same outage told
        // again and an empty file left in the full folder.
        if (!m_writeFailing && !m_writeFailureTold && (!StartNewFile() || !OpenCurrent()))
            return;
    }
    if (m_settings.savelog != 1)
        return;
    ShowField(std::string(kFieldPrefix) + m_strDataLogPath);
    WriteLastLogName();
    m_pending.append(text);
    if (!m_batched || m_pending.size() >= 64 * 1024)
        FlushDataLog();
}

}  // namespace corv
