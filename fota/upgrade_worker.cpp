/*
 * Run drives the download as a strict chain: it reads the version bytes from the file, claims the
 * COM number, then calls Sync, DlBegin, DlData, DlEnd and RunNewSw and stops at the first that
 * returns false. The steps share one serial port and one codec: a step writes a request, polls the
 * port, and lets the codec judge the answer, while Sync works with bare bytes. Time and the stop
 * flag meet in Remaining, so a stop looks to a polling step like an expired time-out. The begin
 * and data steps leave their failure reason in m_strLastError; the others report a hang-up through
 * HangUpSuffix. A process-wide table of claimed ports keeps rows on different threads apart.
 */
#include "fota/upgrade_worker.h"

#include "fota/pellam_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace corv::fota {

namespace {

// Replies are short; a read for one asks for at most this many bytes.
constexpr int kReplyReadSize = 200;

// unique_ptr calls its deleter only for a non-null pointer, so fclose never sees null and an empty
// File is a valid "not open" value.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Builds the test that lets a port read end as soon as a whole reply is in, instead of waiting out
// its time-out. The reply code is captured by value, so the returned function stays valid after
// this call. It judges one read on its own; DlBegin, which gathers a reply over several reads,
// needs its own version.
CSerialComm::Complete ReplyComplete(std::uint8_t replyCode)
{
    return [replyCode](std::span<const std::uint8_t> received) {
        return !CFrameCodec::ReplyNeedsMore(replyCode, received);
    };
}

// The rows of this program that hold a COM number while their download runs: two rows given one port learn
// from here which row has it, where the system could only say that someone else has.
class PortClaims {
public:
    // 0 when the row now holds the number, else the row that holds it.
    int Claim(int com, int row)
    {
        // Lookup and insertion happen under one lock; otherwise two row threads could both find
        // the number free.
        std::lock_guard lock(m_mutex);
        // emplace leaves an existing entry alone. With row 1 holding COM 5, a claim by row 3 adds
        // nothing and returns 1. Rows count from 1, which keeps 0 free to mean success.
        auto [it, added] = m_holders.emplace(com, row);
        return added ? 0 : it->second;
    }
    void Release(int com, int row)
    {
        std::lock_guard lock(m_mutex);
        // Only the row that holds the number can free it; a release by another row, or a second
        // release, changes nothing.
        if (auto it = m_holders.find(com); it != m_holders.end() && it->second == row)
            m_holders.erase(it);
    }

private:
    std::mutex m_mutex;
    std::map<int, int> m_holders;
};

PortClaims& Claims()
{
    // Built on first use, with initialisation that is thread-safe by the language, and shared by
    // every worker in the process.
    static PortClaims claims;
    return claims;
}

}  // namespace

// Opens the firmware file for reading. The open never waits (a FIFO or a device named in Config.ini would hold
// it until a writer came), and what is not a regular file is refused with the reason.
Result<File> OpenFirmwareFile(const std::string& path)
{
    // O_NOCTTY keeps a terminal device named as the file from becoming the controlling terminal,
    // and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Error::FromErrno("open " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the reason is saved first.
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("stat " + path, err);
    }
    // The check runs on the open descriptor rather than the path, so the file tested is the very
    // one that will be read.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error::Make(ErrorKind::InvalidArgument, path + " is not a regular file");
    }
    // The non-blocking flag was needed only for the open and is taken off again while the other
    // flags stay. Until fdopen succeeds the descriptor belongs to this function and must be closed
    // by hand; afterwards closing the stream closes it too.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* stream = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
    if (!stream) {
        const int err = errno;
        ::close(fd);
        return Error::FromErrno("open " + path, err);
    }
    return File(stream);
}

Result<VersionBytes> ReadVersionInfo(const std::string& path)
{
    auto opened = OpenFirmwareFile(path);
    if (!opened)
        return opened.error();
    File file = std::move(*opened);
    VersionBytes version{};
    std::size_t got = std::fread(version.data(), 1, version.size(), file.get());
    // Checked before the length, so that a failing disk is not reported as a short file. Run picks
    // its message by this difference: Malformed means too short, any other kind shows the system's
    // reason.
    if (std::ferror(file.get()))
        return Error::FromErrno("read " + path, errno);
    if (got < version.size())
        return Error::Make(ErrorKind::Malformed, path + " holds fewer than " + std::to_string(version.size()) +
                                                     " bytes");
    return version;
}

std::string CUpgradeWorker::Format(const char* format, ...)
{
    // vsnprintf cuts longer texts at 599 characters and still terminates them.
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void CUpgradeWorker::HexDump(const std::uint8_t* bytes, int count, std::string& text)
{
    // Two digits, a space and the terminator: 0x0A becomes "0A ".
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        text += hex;
    }
}

void CUpgradeWorker::ShowMessage(const std::string& text)
{
    if (m_pOwner)
        m_pOwner->Send(Message{WM_SHOW_MESSAGE, 0, m_nRow, text, {}});
}

void CUpgradeWorker::ShowLog(const std::string& text)
{
    if (m_pOwner)
        m_pOwner->Send(Message{WM_SHOW_LOG, 0, m_nRow, text, {}});
}

void CUpgradeWorker::LogRead(const std::uint8_t* bytes, int count)
{
    // Leaves before the dump is built, so reads cost no formatting when debugging is off.
    if (!m_bDebug)
        return;
    std::string text;
    HexDump(bytes, count, text);
    ShowLog(text);
}

void CUpgradeWorker::MessageBox(const std::string& text)
{
    if (m_messageBox)
        m_messageBox(text);
}

// Elapsed time is cut to whole seconds: in a 5 second step, 4.9 seconds gone still leaves 1, and
// 5.0 leaves 0. The result can go below zero when a poll runs past the end, so callers test for
// zero or less.
int CUpgradeWorker::Remaining(std::chrono::steady_clock::time_point start, int seconds) const
{
    if (m_bStop.load())
        return 0;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(m_clock.Now() - start).count();
    return seconds - static_cast<int>(elapsed);
}

// Works out the moment the last byte leaves and does not sleep until then. 1000 bytes at 115200
// baud need about 87 ms, so if the write returns after 2 ms the result lies some 85 ms ahead;
// Remaining then sees a negative time that rounds to zero and gives the full step. If the write
// itself took longer, the current time wins. The floor of 1 on the baud rate prevents a division
// by zero.
std::chrono::steady_clock::time_point CUpgradeWorker::WriteFrame(const std::vector<std::uint8_t>& frame)
{
    const auto begun = m_clock.Now();
    m_port.Write(frame.data(), static_cast<int>(frame.size()));
    // 10 bits a byte: start, 8 data bits, stop.
    const auto onLine = std::chrono::nanoseconds(static_cast<long long>(frame.size()) * 10 * 1'000'000'000LL /
                                                 std::max(m_port.BaudRate(), 1));
    return std::max(m_clock.Now(), begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(onLine));
}

std::string CUpgradeWorker::PortFailure() const
{
    // "Open Comm Fail! open /dev/ttyUSB2: Device or resource busy"
    std::string reason = m_port.LastError();
    if (!m_port.LastErrorDetail().empty())
        reason += (reason.empty() ? "" : " ") + m_port.LastErrorDetail();
    return reason;
}

// Replaces whatever reason a step had stored, so callers ask only after a read that brought
// nothing; bytes that arrived before the hang-up are still parsed.
bool CUpgradeWorker::LineLost()
{
    if (!m_port.HungUp())
        return false;
    m_strLastError = "[" + m_port.HangUpReason() + "]";
    return true;
}

// For the sync, end and run messages, which do not print m_strLastError.
std::string CUpgradeWorker::HangUpSuffix() const
{
    return m_port.HungUp() ? " [" + m_port.HangUpReason() + "]" : std::string();
}

bool CUpgradeWorker::Run()
{
    const int com = m_port.ComNumber();
    const int baud = m_port.BaudRate();

    auto version = ReadVersionInfo(m_strFilePath);
    if (!version) {
        ShowMessage(version.error().kind == ErrorKind::Malformed
                        ? Format("COM:%d BR:%d Bin File Too Short to Get Ver Info!", com, baud)
                        : Format("COM:%d BR:%d Open Bin File to Get Ver Info Fail! ", com, baud) +
                              version.error().text);
        return false;
    }
    m_version = *version;

    ShowMessage(Format("Init COM:%d, BR:%d......", com, baud));
    if (const int holder = Claims().Claim(com, m_nRow); holder != 0) {
        ShowMessage(Format("Init 1 COM:%d, BR:%d Fail! Open Comm Fail! COM%d is in use by row %d of this window", com,
                           baud, com, holder));
        return false;
    }
    // Frees the claim on every return below, including the early ones. It is declared only after
    // the claim succeeded, and since the port is closed before each return that follows a
    // successful open, the number becomes free after the port does.
    struct Release {
        int com;
        int row;
        ~Release() { Claims().Release(com, row); }
    } release{com, m_nRow};
    if (!m_port.Open(20)) {
        ShowMessage(Format("Init 1 COM:%d, BR:%d Fail! %s", com, baud, PortFailure().c_str()));
        return false;
    }
    if (!Sync(20)) {
        ShowMessage(Format("COM:%d BR:%d CorvFOTA Sync Fail!", com, baud) + HangUpSuffix());
        m_port.Close();
        return false;
    }
    // The value for the framed steps is handed over at open, so going from 20 to 350 takes a close
    // and a second open. The claim is kept across the gap, so no other row can slip in.
    m_port.Close();
    if (!m_port.Open(350)) {
        ShowMessage(Format("Init 2 COM:%d, BR:%d Fail! %s", com, baud, PortFailure().c_str()));
        return false;
    }
    if (!DlBegin(10)) {
        ShowMessage(Format("COM:%d BR:%d CMD DL BEGIN Fail! %s", com, baud, m_strLastError.c_str()));
        m_port.Close();
        return false;
    }
    if (!DlData()) {
        ShowMessage(Format("COM:%d BR:%d CMD DL Data Fail! %s", com, baud, m_strLastError.c_str()));
        m_port.Close();
        return false;
    }
    if (!DlEnd(10)) {
        ShowMessage(Format("COM:%d BR:%d CMD DL END Fail!", com, baud) + HangUpSuffix());
        m_port.Close();
        return false;
    }
    if (!RunNewSw(90)) {
        ShowMessage(Format("COM:%d BR:%d CMD RUN NEW SW Fail!", com, baud) + HangUpSuffix());
        m_port.Close();
        return false;
    }
    ShowMessage("SW upgrade success");
    m_port.Close();
    return true;
}

// Both stages draw on one start time: if the first takes 15 of 20 seconds, the second has 5 left.
bool CUpgradeWorker::Sync(int seconds)
{
    const int com = m_port.ComNumber();
    const int baud = m_port.BaudRate();
    const auto start = m_clock.Now();
    int shown = 0;
    struct Stage {
        const char* text;
        std::uint8_t send;
        std::uint8_t ack;
    };
    const Stage stages[] = {{"[%ds] COM:%d BR:%d SYNC1......", SYNC_BYTE_1, SYNC_ACK_1},
                            {"[%ds] COM:%d BR:%d SYNC2......", SYNC_BYTE_2, SYNC_ACK_2}};
    for (const Stage& stage : stages) {
        for (;;) {
            int remaining = Remaining(start, seconds);
            // The loop can turn many times a second; comparing with the last value shown limits
            // the reports to one for each change of the remaining seconds.
            if (remaining != shown) {
                ShowMessage(Format(stage.text, remaining, com, baud));
                shown = remaining;
            }
            if (remaining <= 0)
                return false;
            m_port.Write(&stage.send, 1);
            std::uint8_t answer[2] = {};
            int count = 0;
            m_port.Read(answer, count, 1);
            if (LineLost())
                return false;
            // Silence means the module may not be listening yet, so the same sync byte goes out
            // again after a short pause.
            if (count == 0) {
                Sleep(1);
                continue;
            }
            LogRead(answer, count);
            // Only the expected acknowledgement moves on to the next stage. Any other byte, such
            // as line noise, makes the loop send this stage's byte again and does not fall back to
            // an earlier stage.
            if (answer[0] == stage.ack)
                break;
        }
    }
    return true;
}

bool CUpgradeWorker::DlBegin(int seconds)
{
    const int com = m_port.ComNumber();
    const int baud = m_port.BaudRate();
    // Clears the reason of an earlier step or run; if no reply ever comes, the failure message
    // shows the empty brackets.
    m_strLastError = "[]";
    const auto start = WriteFrame(m_codec.BuildDlBegin(m_version));

    // Replies pile up here for the whole step: a reply is found again at every later poll, and once the
    // buffer is full further reads deliver nothing.
    std::uint8_t held[256] = {};
    int filled = 0;
    int polls = 0;
    for (;;) {
        int remaining = Remaining(start, seconds);
        // Reports on the first poll and then on every fifteenth, as the counter starts over after
        // each report.
        if (polls % 15 == 0) {
            ShowMessage(Format("[%ds] COM:%d BR:%d CMD DL BEGIN......", remaining, com, baud));
            polls = 0;
        }
        ++polls;
        if (remaining <= 0)
            return false;
        int count = 0;
        // A reply may arrive split over two reads, so the test joins the bytes already held with
        // those of the current read. Looking at the new part alone, it would not recognise the
        // tail of a reply as its end.
        auto complete = [&held, &filled](std::span<const std::uint8_t> received) {
            std::vector<std::uint8_t> all(held, held + filled);
            all.insert(all.end(), received.begin(), received.end());
            return !CFrameCodec::ReplyNeedsMore(RSP_DL_BEGIN, all);
        };
        // The new bytes go behind the held ones and the limit shrinks to match: with 12 held, at
        // most 188 more are asked for, so the total stays within 200 of the buffer's 256.
        m_port.Read(held + filled, count, kReplyReadSize - filled, complete);
        if (count == 0 && LineLost())
            return false;
        if (count == 0) {
            Sleep(10);
            continue;
        }
        LogRead(held + filled, count);
        filled += count;
        std::uint16_t value = 0;
        int result = m_codec.ParseDlBeginReply(std::span<const std::uint8_t>(held, static_cast<std::size_t>(filled)), value);
        if (result == STATUS_SUCCESS)
            return true;
        // A flash error is final. An incomplete reply is read on at once, and any other result is
        // remembered for the failure message while polling goes on until the time-out.
        if (result == STATUS_FLASH_WRONG) {
            m_strLastError = ParseResultText(result);
            return false;
        }
        if (result == PARSE_USEFUL_DATA_LENGTH_LESS)
            continue;
        m_strLastError = ParseResultText(result);
        Sleep(200);
    }
}

bool CUpgradeWorker::DlData()
{
    m_strLastError = "[]";
    std::vector<std::uint8_t> block;
    try {
        block.resize(static_cast<std::size_t>(m_nBlockSize) + 100);
    } catch (const std::bad_alloc&) {
        MessageBox("new memory Fail!");
        m_strLastError = "[new memory Fail]";
        return false;
    }
    auto opened = OpenFirmwareFile(m_strFilePath);
    File file = opened ? std::move(*opened) : File();
    if (!file) {
        MessageBox("Old Bin File Open Fail!");
        m_strLastError = "[Bin File Open Fail]";
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    // The size is taken once and decides when the loop ends. 10000 bytes in blocks of 4096 go out
    // as 4096, 4096 and 1808.
    long end = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (end < 0) {
        MessageBox("Old Bin File Open Fail!");
        m_strLastError = "[Bin File Open Fail]";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    // One token runs through all blocks of the file. SendBlock hands it to the codec for building
    // and for parsing; nothing in this class counts it up itself.
    std::uint32_t token = 0;
    std::uint64_t sent = 0;
    int blocks = 0;
    do {
        std::fill(block.begin(), block.end(), 0);
        std::size_t got = std::fread(block.data(), 1, static_cast<std::size_t>(m_nBlockSize), file.get());
        // A file that shrank under us ends early: stop instead of sending empty blocks for ever.
        if (std::ferror(file.get()) || (got == 0 && sent < size)) {
            ShowMessage("Read Bin File Fail!");
            m_strLastError = "[Read Bin File Fail]";
            return false;
        }
        if (!SendBlock(token, block.data(), static_cast<int>(got), 5))
            return false;
        sent += got;
        // Progress is shown after every fifth block: 20480 of 102400 bytes give 20.0%. A file of
        // fewer than five blocks shows none.
        if (++blocks == 5) {
            ShowMessage(Format("Download %.1f%% of the bin file", static_cast<double>(sent) * 100.0 / static_cast<double>(size)));
            blocks = 0;
        }
    } while (sent < size);
    return true;
}

// Sends one block and waits until the codec accepts the reply. The frame is built once, so a
// resend repeats the same bytes with the same token. Without any answer, writes go out at about 0,
// 5 and 10 seconds and the block fails at about 15.
bool CUpgradeWorker::SendBlock(std::uint32_t& token, const std::uint8_t* data, int count, int seconds)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(m_nBlockSize) + 100);
    // Needed ahead of the first write, because Remaining is asked only afterwards and a stopped
    // worker would otherwise still send this block.
    if (m_bStop.load()) {
        m_strLastError = "[Stopped]";
        return false;
    }
    m_codec.BuildDlData(token, std::span<const std::uint8_t>(data, static_cast<std::size_t>(count)), frame);
    int resends = 2;
    auto start = WriteFrame(frame);
    const auto complete = ReplyComplete(RSP_DL_DATA);
    for (;;) {
        // The read below waits for the reply itself; no pause in front of it, so the line never idles.
        if (Remaining(start, seconds) <= 0) {
            if (resends == 0) {
                m_strLastError = "[Timed out waiting for response]";
                return false;
            }
            --resends;
            // The new start gives each resend its full time again.
            start = WriteFrame(frame);
        }
        std::uint8_t reply[kReplyReadSize + 56] = {};
        int got = 0;
        m_port.Read(reply, got, kReplyReadSize, complete);
        if (got == 0 && LineLost())
            return false;
        if (got == 0)
            continue;
        LogRead(reply, got);
        int result = m_codec.ParseDlDataReply(std::span<const std::uint8_t>(reply, static_cast<std::size_t>(got)), token);
        if (result == STATUS_SUCCESS)
            return true;
        // A reply that does not fit neither ends the block nor triggers a resend by itself; the
        // wait goes on against the same deadline. If that runs out for the last time, the time-out
        // text replaces this one.
        m_strLastError = ParseResultText(result);
        if (result == STATUS_FLASH_WRONG)
            return false;
    }
}

// Unlike the begin and run steps, this one repeats its request after each poll that did not settle
// the matter.
bool CUpgradeWorker::DlEnd(int seconds)
{
    const int com = m_port.ComNumber();
    const int baud = m_port.BaudRate();
    const auto frame = m_codec.BuildDlEnd();
    const auto start = WriteFrame(frame);
    int remaining = Remaining(start, seconds);
    ShowMessage(Format("[%ds] COM:%d BR:%d CMD DL END......", remaining, com, baud));
    const auto complete = ReplyComplete(RSP_DL_END);
    while (remaining > 0) {
        std::uint8_t reply[kReplyReadSize + 56] = {};
        int got = 0;
        m_port.Read(reply, got, kReplyReadSize, complete);
        if (got > 0) {
            LogRead(reply, got);
            int result = m_codec.ParseDlEndReply(std::span<const std::uint8_t>(reply, static_cast<std::size_t>(got)));
            if (result == STATUS_SUCCESS)
                return true;
            if (result == STATUS_FLASH_WRONG)
                return false;
            Sleep(200);
        } else if (LineLost()) {
            return false;
        } else {
            Sleep(10);
        }
        // The returned time is dropped on purpose of the limit: the deadline counts from the first
        // write, so repeats cannot stretch the step.
        WriteFrame(frame);
        remaining = Remaining(start, seconds);
        ShowMessage(Format("[%ds] COM:%d BR:%d CMD DL END......", remaining, com, baud));
    }
    return false;
}

// The run request goes out once and is then only waited for, with a progress text on every poll.
bool CUpgradeWorker::RunNewSw(int seconds)
{
    const int com = m_port.ComNumber();
    const int baud = m_port.BaudRate();
    const auto start = WriteFrame(m_codec.BuildRun());
    const auto complete = ReplyComplete(RSP_RUN_NEW_SW);
    for (;;) {
        int remaining = Remaining(start, seconds);
        ShowMessage(Format("[%ds] COM:%d BR:%d CMD RUN GSMSW......", remaining, com, baud));
        if (remaining <= 0)
            return false;
        std::uint8_t reply[kReplyReadSize + 56] = {};
        int got = 0;
        m_port.Read(reply, got, kReplyReadSize, complete);
        if (got > 0) {
            LogRead(reply, got);
            int result = m_codec.ParseRunReply(std::span<const std::uint8_t>(reply, static_cast<std::size_t>(got)));
            if (result == STATUS_SUCCESS)
                return true;
            // Any positive result other than success ends the step, where the earlier framed steps
            // give up early only on STATUS_FLASH_WRONG. What remains is polled again after a
            // pause.
            if (result > 0)
                return false;
            Sleep(200);
        } else if (LineLost()) {
            return false;
        } else {
            Sleep(10);
        }
    }
}

}  // namespace corv::fota
