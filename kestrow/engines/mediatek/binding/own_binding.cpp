// The program's own MediaTek binding: the flash and META library calls of the engine, carried out over the
// module's serial port with the protocol of PROTOCOL.md beside this file. Kestrow opens it when no other
// binding is configured.
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "kestrow/engines/mediatek/binding/own_wire.h"
#include "kestrow/engines/mediatek/mtk_library.h"
#include "platform/bounded_file.h"

namespace corv::kestrow {
namespace {

using namespace mtkwire;

// The stop variable ends an operation when it holds exactly this value; with any other value the
// operation goes on.
constexpr int kStopValue = 9876;

// Why the last file of this thread's load could not be read: the path and what stands there, told with the
// code kFileRead.
thread_local std::string t_fileError;

// Has to be called on the thread whose call failed, because the text for kFileRead is
// thread-local. The module's own statuses arrive shifted by kModuleStatus: status 3 in an answer
// becomes kModuleStatus + 3 and reads as a check mismatch.
std::string CodeToText(int code)
{
    if (code == kFileRead && !t_fileError.empty())
        return t_fileError;
    switch (code) {
    case 0: return "success";
    case kStopped: return "the operation was stopped";
    case kPortOpen: return "the module's port cannot be opened";
    case kNoAnswer: return "the module did not answer";
    case kBadAnswer: return "the module's answer is broken";
    case kFlashIdRefused: return "the flash check refused the module's flash";
    case kNoAgent: return "no download agent is loaded";
    case kNoFirmware: return "no firmware is loaded";
    case kFileRead: return "a file of the firmware cannot be read";
    case kBadHandle: return "unknown handle";
    case kBadScatter: return "the scatter file names an image outside its folder";
    case kNoMoreFiles: return "no more files";
    case kPortWrite: return "writing to the module's port failed";
    case kHungUp: return "the module's port hung up";
    case kModuleStatus + 1: return "the module found a broken frame";
    case kModuleStatus + 2: return "the module refused a request out of order";
    case kModuleStatus + 3: return "the module found a check mismatch in the data";
    case kModuleStatus + 4: return "no such file on the module";
    case kModuleStatus + 5: return "the module does not know the request";
    default: return "unknown status " + std::to_string(code);
    }
}

// The type byte of each request. The module answers with the same byte and its top bit set, so the
// answer to kConnect (0x01) has type 0x81.
enum Request : std::uint8_t {
    kConnect = 0x01,
    kAgentBegin = 0x02,
    kData = 0x03,
    kAgentEnd = 0x04,
    kFormat = 0x05,
    kImageBegin = 0x06,
    kImageEnd = 0x07,
    kFinish = 0x08,
    kAbort = 0x09,
    kMetaConnect = 0x10,
    kList = 0x11,
    kDelete = 0x12,
    kDisconnect = 0x13,
};


// The module's serial port, raw 8N1, and one request-answer exchange on it.
class Link {
public:
    ~Link() { Close(); }
    // May be called on an open link: the earlier port is closed first. Gives 0 or kPortOpen.
    int Open(const std::string& path)
    {
        Close();
        if (path.empty())
            return kPortOpen;
        // O_NONBLOCK keeps open from waiting for a carrier and lets reads and writes return at
        // once, so the waiting is done in poll. O_CLOEXEC keeps the port out of programs this
        // process starts, and O_NOCTTY keeps it from becoming the controlling terminal.
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return kPortOpen;
        termios tio{};
        // When the terminal settings cannot be read, the port is used as it stands instead of
        // being refused.
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            // CLOCAL ignores the modem control lines and CREAD turns the receiver on. The next
            // line sets one stop bit, no parity and no hardware flow control.
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
            ::cfsetspeed(&tio, B921600);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        ::tcflush(m_fd, TCIOFLUSH);
        // Bytes left from an earlier connection would otherwise be read as answers on the new one.
        m_rx.clear();
        return 0;
    }
    void Close()
    {
        // Can be called again after closing: the descriptor is set to -1, so no number is closed
        // twice.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool IsOpen() const { return m_fd >= 0; }

    // Sends a request and waits for its answer; 0 and the answer's data, or a code. A stop value in `stop`
    // ends the wait with kStopped.
    int Exchange(std::uint8_t type, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>* data,
                 int timeoutMs, const std::atomic<int>* stop)
    {
        // The frame is "MK", the type, the payload's 32-bit length, the payload and a check over
        // all but "MK". A payload of 4 bytes makes 2 + 1 + 4 + 4 + 4 = 15 bytes.
        std::vector<std::uint8_t> body{type};
        Put32(&body, static_cast<std::uint32_t>(payload.size()));
        body.insert(body.end(), payload.begin(), payload.end());
        std::vector<std::uint8_t> frame;
        frame.reserve(body.size() + 6);
        frame.push_back('M');
        frame.push_back('K');
        frame.insert(frame.end(), body.begin(), body.end());
        Put32(&frame, Crc(body));
        // A failed write on a line that hung up is told as kHungUp, so a pulled cable can be told
        // from other write errors.
        if (!WriteAll(frame))
            return HungUp() ? kHungUp : kPortWrite;
        // The time starts once the whole request is written; the time spent writing does not
        // count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<std::uint8_t> answer;
            std::uint8_t answerType = 0;
            // Bytes already received are tried before more are read. Type 0 with an empty payload
            // means that no whole frame has come in yet, and any code other than 0 ends the
            // exchange.
            const int got = TakeFrame(&answerType, &answer);
            if (got != 0)
                return got;
            if (!answer.empty() || answerType != 0) {
                // After a request that timed out, its answer may still come. Skipping it keeps it
                // from being taken for the answer to this request, and the loop looks for a
                // further frame in the buffer before it waits again.
                if (answerType != (type | 0x80))
                    continue;  // a late answer to an earlier request
                // An answer starts with a 32-bit status; what follows it is the data handed to the
                // caller.
                if (answer.size() < 4)
                    return kBadAnswer;
                const std::uint32_t status = Get32(answer, 0);
                if (status != 0)
                    return kModuleStatus + static_cast<int>(status);
                if (data)
                    data->assign(answer.begin() + 4, answer.end());
                return 0;
            }
            // Looked at after the buffer, so an answer that is already here still counts when the
            // stop comes.
            if (stop && stop->load() == kStopValue)
                return kStopped;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return kNoAnswer;
            // One wait lasts at most 100 ms, so a stop is noticed soon even with a long time-out:
            // with 10000 ms left it waits 100, with 40 left it waits 40.
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            std::uint8_t buffer[4096];
            // The hang-up is judged when the read brings nothing, so bytes that came before the
            // cable was pulled are still used.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_rx.insert(m_rx.end(), buffer, buffer + n);
            else if (p.revents & POLLHUP)
                return kHungUp;  // the module's cable is pulled: no answer comes, however long the wait
        }
    }

private:
    // The line hung up: the module went away (its cable pulled).
    bool HungUp() const
    {
        // No events are asked for because poll reports POLLHUP in any case; the zero time-out
        // makes this a look, not a wait.
        pollfd p{m_fd, 0, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
    }
    // Writes everything or gives false. The port does not block, so one write may take a part of
    // the bytes, and the loop goes on from there.
    bool WriteAll(const std::vector<std::uint8_t>& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                // EAGAIN means the output buffer is full. Each time, the module's line gets up to
                // 5 seconds to make room before the write counts as failed.
                pollfd p{m_fd, POLLOUT, 0};
                if (::poll(&p, 1, 5000) <= 0)
                    return false;
            } else if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return true;
    }
    int TakeFrame(std::uint8_t* type, std::vector<std::uint8_t>* payload) { return mtkwire::TakeFrame(&m_rx, type, payload); }

    // -1 stands for no open port; IsOpen and Close rely on it.
    int m_fd = -1;
    // Bytes received and not yet taken out as frames; they stay from one exchange to the next,
    // which is how a late answer can turn up.
    std::vector<std::uint8_t> m_rx;
};

// The download agent and every image go to the module with a 32-bit length; a scatter file is a page of text.
constexpr std::size_t kMaxImageBytes = 0xFFFFFFFFu;
// 4 MiB, that is 4194304 bytes.
constexpr std::size_t kMaxScatterBytes = 4 * 1024 * 1024;

// A file the library reads: a regular file of at most maxBytes, opened without waiting (a FIFO, a device or a
// folder in its place is refused at once).
bool ReadFile(const std::string& path, std::size_t maxBytes, std::string* bytes)
{
    auto read = ReadBoundedFile(path, maxBytes);
    if (!read) {
        t_fileError = read.error().text;
        return false;
    }
    *bytes = std::move(*read);
    return true;
}

// Lets UniqueStream close the file on each way out, including the early returns in OpenSentFile
// and in sending.
struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueStream = std::unique_ptr<std::FILE, StreamCloser>;

// A file the download sends: the download agent or an image, which can be hundreds of megabytes. A load
// judges it and notes its size; the download reads it again in pieces of a packet as they go out.
struct SentFile {
    std::string path;
    std::uint64_t size = 0;
};

// Opens a file to be sent: a regular file of at most kMaxImageBytes (a FIFO, a device or a folder in its place
// is refused at once); its size in *size.
UniqueStream OpenSentFile(const std::string& path, std::uint64_t* size)
{
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        t_fileError = opened.error().text;
        return nullptr;
    }
    UniqueStream file(*opened);
    // The size is taken from the open stream and not from the path, so it belongs to the very file
    // that will be read, even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) != 0) {
        t_fileError = Error::FromErrno("stat " + path, errno).text;
        return nullptr;
    }
    // The size must fit the 32-bit length field of the requests: 4294967295 bytes are accepted,
    // 4294967296 are refused.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxImageBytes) {
        t_fileError = path + " holds " + std::to_string(st.st_size) + " bytes, more than the " +
                      std::to_string(kMaxImageBytes) + " a file of its kind may hold; it was not read";
        return nullptr;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

// Opens the file just to check it and note its size; the stream is closed again at once. On
// failure *file keeps its earlier value.
bool JudgeSentFile(const std::string& path, SentFile* file)
{
    std::uint64_t size = 0;
    if (!OpenSentFile(path, &size))
        return false;
    *file = SentFile{path, size};
    return true;
}


// One image of the scatter file: what the scatter says about it, with its enabled flag, and the
// file as it was when loaded.
struct Rom {
    MtkRomInfo info;
    SentFile file;
};

// What one download handle holds. The scatter path can be set before any image is loaded, so an
// empty roms list is a normal state until a load succeeds.
struct Firmware {
    std::string scatterPath;
    std::vector<Rom> roms;
    int packetLength = 4096;
};

int ParseScatter(const std::string& path, int* version, std::vector<MtkRomInfo>* roms)
{
    std::string text;
    if (!ReadFile(path, kMaxScatterBytes, &text))
        return kFileRead;
    // Passes the folder with its slash: "/fw/a/scatter.txt" gives "/fw/a/". For a path without a
    // slash, npos + 1 wraps to 0 and the folder is empty.
    return mtkwire::ParseScatterText(text, path.substr(0, path.find_last_of('/') + 1), version, roms);
}


// Runs fn on the entry of `handle` in `table` while `mutex` is held; kBadHandle when there is none.
template <class Table, class F>
int WithEntry(std::mutex& mutex, Table& table, MtkHandle handle, F fn)
{
    // fn runs with the mutex held, so it must not call a method that takes the same mutex:
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(mutex);
    auto it = table.find(handle);
    if (it == table.end())
        return kBadHandle;
    return fn(it->second);
}

// Keeps agents and firmware by handle under one mutex. The loading calls fill these entries, and
// FlashDownload copies what it needs and then works without the mutex, so downloads on different
// ports can run side by side.
class OwnFlashLibrary : public IMtkFlashLibrary {
public:
    int DA_Create(MtkHandle* da) override
    {
        std::lock_guard lock(m_mutex);
        *da = ++m_next;
        // Creates an empty entry. Its empty path means that no agent is loaded, and FlashDownload
        // tests for that.
        m_agents[*da];
        return 0;
    }
    int DA_Load(MtkHandle da, const std::string& path) override
    {
        // The new file is judged in a local first, so a failed load leaves the agent loaded before
        // in place.
        return WithEntry(m_mutex, m_agents, da, [&](SentFile& agent) -> int {
            SentFile file;
            if (!JudgeSentFile(path, &file))
                return kFileRead;
            if (file.size == 0) {
                t_fileError = path + " is empty";
                return kFileRead;
            }
            agent = std::move(file);
            return 0;
        });
    }
    // The handle stays valid and can be loaded again; until then FlashDownload answers kNoAgent.
    int DA_Unload(MtkHandle da) override
    {
        return WithEntry(m_mutex, m_agents, da, [](SentFile& agent) {
            agent = SentFile{};
            return 0;
        });
    }
    // A second call with the same handle gives kBadHandle, since *da is not changed here.
    int DA_Destroy(MtkHandle* da) override
    {
        std::lock_guard lock(m_mutex);
        return m_agents.erase(*da) ? 0 : kBadHandle;
    }
    // Parses the scatter file to check it and to get its version. The image list is dropped and
    // the images themselves are not opened here; that happens when they are loaded.
    int GetROMSetting(const std::string& scatterPath, MtkRomSetting* setting) override
    {
        std::vector<MtkRomInfo> roms;
        if (const int rc = ParseScatter(scatterPath, &setting->version, &roms); rc != 0)
            return rc;
        setting->scatterPath = scatterPath;
        return 0;
    }
    int DL_Create(MtkHandle* dl) override
    {
        std::lock_guard lock(m_mutex);
        *dl = ++m_next;
        m_firmware[*dl];
        return 0;
    }
    // Notes the scatter path and loads nothing; DL_AutoLoadROMFiles reads the images from it
    // afterwards.
    int DL_CreateROMEntries(MtkHandle dl, const MtkRomSetting& setting) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        fw->scatterPath = setting.scatterPath;
        return 0;
    }
    // Does in one call what DL_CreateROMEntries and DL_AutoLoadROMFiles do in two. The new path
    // stays set even when the load fails.
    int DL_AutoLoadByScatRegionName(MtkHandle dl, const std::string& scatterPath) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        fw->scatterPath = scatterPath;
        return LoadImages(fw);
    }
    int DL_AutoLoadROMFiles(MtkHandle dl) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        return fw ? LoadImages(fw) : kBadHandle;
    }
    int DL_SetPacketLength(MtkHandle dl, int length) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        // Out-of-range lengths are brought to the nearest limit without an error: 100 becomes 256
        // and 100000 becomes 65536. The value sets how much of a file goes into one kData request.
        fw->packetLength = std::clamp(length, 256, 65536);
        return 0;
    }
    // The answer is fixed and the handle is not looked at, so an unknown handle gives 0 here too.
    int DL_GetBootloaderInfo(MtkHandle, bool* present) override
    {
        *present = false;
        return 0;
    }
    int DL_BL_SetEnableAttr(MtkHandle, bool) override { return 0; }
    // The plain calls and their _Ex forms share one implementation, so both give the same result.
    int DL_GetCount(MtkHandle dl, int* count) override { return DL_GetCount_Ex(dl, count); }
    int DL_Rom_GetInfoAll(MtkHandle dl, std::vector<MtkRomInfo>* roms) override { return DL_Rom_GetInfoAll_Ex(dl, roms); }
    int DL_Rom_SetEnableAttr(MtkHandle dl, int index, bool enable) override
    {
        return DL_Rom_SetEnableAttr_Ex(dl, index, enable);
    }
    int DL_GetCount_Ex(MtkHandle dl, int* count) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        *count = static_cast<int>(fw->roms.size());
        return 0;
    }
    int DL_Rom_GetInfoAll_Ex(MtkHandle dl, std::vector<MtkRomInfo>* roms) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        // Replaces the caller's list. The positions in it are the indexes that
        // DL_Rom_SetEnableAttr_Ex takes.
        roms->clear();
        for (const Rom& rom : fw->roms)
            roms->push_back(rom.info);
        return 0;
    }
    int DL_Rom_SetEnableAttr_Ex(MtkHandle dl, int index, bool enable) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        // With no images loaded each index is out of range, so this also answers a call made
        // before the load.
        if (index < 0 || index >= static_cast<int>(fw->roms.size()))
            return kNoFirmware;
        // FlashDownload skips images that are not enabled. The flag belongs to the loaded set, and
        // loading again replaces it.
        fw->roms[static_cast<std::size_t>(index)].info.enabled = enable;
        return 0;
    }
    int DL_GetInfo_Ex(MtkHandle dl, MtkDownloadInfo* info) override
    {
        std::lock_guard lock(m_mutex);
        if (!Find(dl))
            return kBadHandle;
        info->usbSupported = 0;
        info->allowKind2 = 1;
        return 0;
    }
    int DL_Rom_UnloadAll(MtkHandle dl) override
    {
        std::lock_guard lock(m_mutex);
        Firmware* fw = Find(dl);
        if (!fw)
            return kBadHandle;
        // The scatter path and the packet length stay, so DL_AutoLoadROMFiles can load the same
        // firmware again.
        fw->roms.clear();
        return 0;
    }
    int DL_Destroy(MtkHandle* dl) override
    {
        std::lock_guard lock(m_mutex);
        return m_firmware.erase(*dl) ? 0 : kBadHandle;
    }

    // Sends the requests in the order connect, agent, flash check, optional format, enabled
    // images, finish. The first code other than 0 ends the download and is returned; the port
    // closes when link goes out of scope. The callbacks run on the calling thread without the
    // mutex held.
    int FlashDownload(const MtkFlashRequest& request, const MtkFlashCallbacks& cb, std::atomic<int>* stop) override
    {
        SentFile agent;
        Firmware firmware;
        {
            // The mutex covers the copying and is released before the port is opened. A handle
            // changed or destroyed during the transfer does not affect it.
            std::lock_guard lock(m_mutex);
            auto a = m_agents.find(request.da);
            if (a == m_agents.end() || a->second.path.empty())
                return kNoAgent;
            agent = a->second;
            Firmware* fw = Find(request.dl);
            if (!fw || fw->roms.empty())
                return kNoFirmware;
            firmware = *fw;
        }
        Link link;
        if (const int rc = link.Open(request.portPath); rc != 0)
            return rc;
        // A callback that is not set is skipped, so callers may fill in just the ones they need.
        auto call = [](const auto& f, auto... args) {
            if (f)
                f(args...);
        };
        auto stopped = [&] { return stop && stop->load() == kStopValue; };
        auto exchange = [&](std::uint8_t type, const std::vector<std::uint8_t>& payload,
                            std::vector<std::uint8_t>* data, int timeoutMs = 10000) {
            if (stopped())
                return static_cast<int>(kStopped);
            const int rc = link.Exchange(type, payload, data, timeoutMs, stop);
            // The abort is sent without the stop pointer: the stop value is still set and would
            // end the wait for its answer at once. Its result is dropped, and the caller gets
            // kStopped.
            if (rc == kStopped)
                link.Exchange(kAbort, {}, nullptr, 2000, nullptr);
            return rc;
        };
        // Sends a file in packets read one at a time, reporting the percent of `total` done after each; its
        // check in *crc. The file must still be what the load saw: another size is refused.
        auto sendData = [&](const SentFile& sent, std::uint64_t* done, std::uint64_t total,
                            const std::function<void(int)>& progress, std::uint32_t* crc) {
            std::uint64_t size = 0;
            UniqueStream file = OpenSentFile(sent.path, &size);
            if (!file)
                return static_cast<int>(kFileRead);
            // The length already announced to the module comes from the load, so a file that has
            // grown or shrunk since then would not match it.
            if (size != sent.size) {
                t_fileError = sent.path + " holds " + std::to_string(size) + " bytes, not the " +
                              std::to_string(sent.size) + " it held when the firmware was loaded";
                return static_cast<int>(kFileRead);
            }
            const std::size_t packet = static_cast<std::size_t>(firmware.packetLength);
            std::vector<std::uint8_t> chunk(packet);
            // The check starts from that of no bytes and is carried on packet by packet, so the
            // file is never held in memory whole.
            std::uint32_t check = Crc({});
            for (std::uint64_t at = 0; at < size;) {
                // The last packet holds the rest: 10000 bytes in packets of 4096 go out as 4096,
                // 4096 and 1808. An empty file sends no kData at all.
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(packet, size - at));
                chunk.resize(n);
                if (std::fread(chunk.data(), 1, n, file.get()) != n) {
                    t_fileError = std::ferror(file.get()) ? Error::FromErrno("read " + sent.path, errno).text
                                                          : sent.path + " ended before the bytes it held were read";
                    return static_cast<int>(kFileRead);
                }
                check = CrcAdd(check, chunk);
                // Each packet waits for its answer before the next one is read from the file.
                if (const int rc = exchange(kData, chunk, nullptr); rc != 0)
                    return rc;
                at += n;
                *done += n;
                // *done runs on across the files that share it, so with three images the percent
                // covers all of them: 1500000 of 3000000 bytes gives 50. The lower bound of 1
                // keeps the division from dividing by zero.
                call(progress, static_cast<int>(*done * 100 / std::max<std::uint64_t>(total, 1)));
            }
            *crc = check;
            return 0;
        };

        // One payload buffer serves the requests in turn and is cleared before each is filled.
        std::vector<std::uint8_t> p;
        Put32(&p, static_cast<std::uint32_t>(request.chipCode));
        Put32(&p, static_cast<std::uint32_t>(request.clockCode));
        Put32(&p, static_cast<std::uint32_t>(request.baudCode));
        // This wait lasts as long as the request's bootTimeoutMs, where the other requests use the
        // default of 10 seconds.
        if (const int rc = exchange(kConnect, p, nullptr, request.bootTimeoutMs); rc != 0)
            return rc;

        // The download agent, and the flash report it sends back.
        call(cb.daStart);
        p.clear();
        Put32(&p, static_cast<std::uint32_t>(agent.size));
        if (const int rc = exchange(kAgentBegin, p, nullptr); rc != 0)
            return rc;
        std::uint64_t done = 0;
        std::uint32_t crc = 0;
        if (const int rc = sendData(agent, &done, agent.size, cb.daProgress, &crc); rc != 0)
            return rc;
        p.clear();
        Put32(&p, crc);
        std::vector<std::uint8_t> data;
        if (const int rc = exchange(kAgentEnd, p, &data); rc != 0)
            return rc;
        MtkDaReport report;
        // The reads follow the layout of the answer, so their order must not change. Data that is
        // too short does not end the download here: it sets decoded to false and leaves the
        // decision to flashIdCheck.
        Reader r(data);
        for (auto& w : report.idWords)
            w = r.U16();
        for (auto& w : report.extendedWords)
            w = r.U16();
        report.text1 = r.Text();
        report.text2 = r.Text();
        report.decoded = !r.Broken();
        // Without a check function the flash is accepted as it is. A refusal tells the module to
        // abort before anything is formatted or an image is sent.
        if (cb.flashIdCheck && cb.flashIdCheck(report) != 0) {
            link.Exchange(kAbort, {}, nullptr, 2000, nullptr);
            return kFlashIdRefused;
        }

        if (request.formatAfter) {
            if (const int rc = exchange(kFormat, {}, &data); rc != 0)
                return rc;
            Reader f(data);
            const int kind = static_cast<int>(f.U32());
            const std::uint32_t address = f.U32();
            // The low half is read in a statement of its own because the order of two calls within
            // one expression is not fixed. Low 0 and high 1 give 4294967296.
            const std::uint64_t low = f.U32();
            const std::uint64_t length = low | std::uint64_t(f.U32()) << 32;
            // A format report that is too short ends the download, unlike the flash report above.
            if (f.Broken())
                return kBadAnswer;
            call(cb.formatReport, kind, address, length);
            call(cb.formatProgress, 100);
        }

        call(cb.binStart);
        // Adds up the enabled images alone, so the percent reaches 100 with the last byte sent.
        std::uint64_t total = 0;
        for (const Rom& rom : firmware.roms)
            total += rom.info.enabled ? rom.file.size : 0;
        // Starts again from 0, since the agent's bytes were counted against a total of their own.
        done = 0;
        for (std::size_t i = 0; i < firmware.roms.size(); ++i) {
            const Rom& rom = firmware.roms[i];
            if (!rom.info.enabled)
                continue;
            p.clear();
            // The index counts the images that are skipped too: with the second of three disabled,
            // the module gets 0 and 2.
            Put32(&p, static_cast<std::uint32_t>(i));
            Put32(&p, static_cast<std::uint32_t>(rom.file.size));
            // Takes the file name without its folder; a path without a slash is taken whole. It
            // follows the index and the size with no length or end mark.
            const std::string name = rom.info.path.substr(rom.info.path.find_last_of('/') + 1);
            p.insert(p.end(), name.begin(), name.end());
            if (const int rc = exchange(kImageBegin, p, nullptr); rc != 0)
                return rc;
            if (const int rc = sendData(rom.file, &done, total, cb.binProgress, &crc); rc != 0)
                return rc;
            p.clear();
            Put32(&p, crc);
            if (const int rc = exchange(kImageEnd, p, nullptr); rc != 0)
                return rc;
        }
        p.clear();
        Put32(&p, request.metaAfter ? 1 : 0);
        return exchange(kFinish, p, nullptr);
    }
    std::string StatusText(int code) override { return CodeToText(code); }
    void SetDebugLog(bool) override {}

private:
    // The caller must hold m_mutex, and may use the pointer just as long as it does: another
    // thread could erase the entry afterwards. Gives null for an unknown handle.
    Firmware* Find(MtkHandle dl)
    {
        auto it = m_firmware.find(dl);
        return it == m_firmware.end() ? nullptr : &it->second;
    }
    // Reads the scatter file's images; all or none.
    static int LoadImages(Firmware* fw)
    {
        int version = 0;
        std::vector<MtkRomInfo> infos;
        if (const int rc = ParseScatter(fw->scatterPath, &version, &infos); rc != 0)
            return rc;
        std::vector<Rom> roms;
        for (const MtkRomInfo& info : infos) {
            Rom rom{info, {}};
            if (!JudgeSentFile(info.path, &rom.file))
                return kFileRead;
            roms.push_back(std::move(rom));
        }
        // Reached when each image has passed its check. Until then fw keeps its earlier images,
        // and a return above leaves them usable.
        fw->roms = std::move(roms);
        return 0;
    }

    // Guards the counter and both maps.
    std::mutex m_mutex;
    // One counter serves both kinds of handle, so an agent's handle is not found among the
    // firmware. It is raised before use, so the first handle is 1.
    MtkHandle m_next = 0;
    std::map<MtkHandle, SentFile> m_agents;
    std::map<MtkHandle, Firmware> m_firmware;
};

// Keeps a link per handle and the file searches made over them. The mutex covers the maps, not the
// exchanges, so a slow module on one handle does not hold up calls on another. Calls that need the
// module work between ConnectWithTarget and Disconnect.
class OwnMetaLibrary : public IMtkMetaLibrary {
public:
    int GetAvailableHandle(MtkHandle* meta) override
    {
        std::lock_guard lock(m_mutex);
        *meta = ++m_next;
        // The new link has no open port yet; ConnectWithTarget opens it.
        m_links[*meta] = std::make_shared<Link>();
        return 0;
    }
    // Checks the handle and nothing more.
    int Init(MtkHandle meta) override { return LinkOf(meta) ? 0 : kBadHandle; }
    int ConnectWithTarget(MtkHandle meta, const MtkMetaRequest& request, std::atomic<int>* stop) override
    {
        // This copy of the pointer keeps the link alive through the exchange, even if Release
        // drops the handle meanwhile.
        auto link = LinkOf(meta);
        if (!link)
            return kBadHandle;
        if (const int rc = link->Open(request.portPath); rc != 0)
            return rc;
        std::vector<std::uint8_t> p;
        Put32(&p, static_cast<std::uint32_t>(request.chipCode));
        Put32(&p, static_cast<std::uint32_t>(request.clockCode));
        Put32(&p, request.usb ? 1 : 0);
        std::vector<std::uint8_t> data;
        const int rc = link->Exchange(kMetaConnect, p, &data, request.connectTimeoutMs, stop);
        if (rc != 0) {
            // With the port closed, FindStart, Delete and Disconnect answer kBadHandle until a
            // later connect succeeds.
            link->Close();
            return rc;
        }
        // The first word of the answer is optional: if it is missing or 0 the callback is not run,
        // and the connection counts as made either way.
        if (data.size() >= 4 && Get32(data, 0) != 0 && request.bootInBrom)
            request.bootInBrom();
        return 0;
    }
    // Fetches the folder's whole list in one exchange and keeps it, so the calls that step through
    // it need no port. The third argument is not used: names are not filtered here.
    int FindStart(MtkHandle meta, const std::string& folder, const std::string&, MtkHandle* search) override
    {
        auto link = LinkOf(meta);
        if (!link || !link->IsOpen())
            return kBadHandle;
        std::vector<std::uint8_t> payload(folder.begin(), folder.end());
        std::vector<std::uint8_t> data;
        if (const int rc = link->Exchange(kList, payload, &data, 10000, nullptr); rc != 0)
            return rc;
        Reader r(data);
        std::vector<std::string> names(r.U32());
        for (std::string& name : names)
            name = r.Text();
        if (r.Broken())
            return kBadAnswer;
        // An empty list is told as "no such file", so a search that was opened has at least one
        // name to give.
        if (names.empty())
            return kModuleStatus + 4;
        std::lock_guard lock(m_mutex);
        *search = ++m_next;
        m_searches[*search] = {std::move(names), 0};
        return 0;
    }
    // Gives the name at the current place without moving on; FindNext does the moving. Past the
    // last name it gives kBadHandle.
    int FindGetFileInfo(MtkHandle search, std::string* name) override
    {
        return WithEntry(m_mutex, m_searches, search, [&](auto& found) -> int {
            if (found.second >= found.first.size())
                return kBadHandle;
            *name = found.first[found.second];
            return 0;
        });
    }
    // With three names the first two calls give 0 and the third kNoMoreFiles. The place starts at
    // the first name, so a caller reads a name before the first call.
    int FindNext(MtkHandle search) override
    {
        return WithEntry(m_mutex, m_searches, search,
                         [](auto& found) { return ++found.second < found.first.size() ? 0 : kNoMoreFiles; });
    }
    int FindClose(MtkHandle* search) override
    {
        std::lock_guard lock(m_mutex);
        // On success *search becomes 0, a number no search is given, so closing twice gives
        // kBadHandle.
        if (!m_searches.erase(*search))
            return kBadHandle;
        *search = 0;
        return 0;
    }
    int Delete(MtkHandle meta, const std::string& path) override
    {
        auto link = LinkOf(meta);
        if (!link || !link->IsOpen())
            return kBadHandle;
        // The payload is the path's bytes alone, with no end mark.
        return link->Exchange(kDelete, std::vector<std::uint8_t>(path.begin(), path.end()), nullptr, 10000, nullptr);
    }
    int Disconnect(MtkHandle meta) override
    {
        auto link = LinkOf(meta);
        if (!link || !link->IsOpen())
            return kBadHandle;
        const int rc = link->Exchange(kDisconnect, {}, nullptr, 10000, nullptr);
        // The port is closed whatever the module answered, and that answer is still returned. The
        // handle stays and can connect again.
        link->Close();
        return rc;
    }
    std::string CodeText(int code) override { return CodeToText(code); }
    void Release(MtkHandle meta) override
    {
        std::lock_guard lock(m_mutex);
        // Drops the map's share of the link. Its port closes when the last holder lets go, which
        // may be a call still running. Searches made over it stay until FindClose.
        m_links.erase(meta);
    }
    void SetDebugLog(bool) override {}

private:
    // Copies the shared pointer under the mutex, so callers can use the link after the mutex is
    // released. Gives null for an unknown handle.
    std::shared_ptr<Link> LinkOf(MtkHandle meta)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_links.find(meta);
        return it == m_links.end() ? nullptr : it->second;
    }

    std::mutex m_mutex;
    MtkHandle m_next = 0;
    std::map<MtkHandle, std::shared_ptr<Link>> m_links;
    // The names of each search with the index of the current one.
    std::map<MtkHandle, std::pair<std::vector<std::string>, std::size_t>> m_searches;
};

}  // namespace
}  // namespace corv::kestrow

// C linkage and default visibility keep the name plain and exported, so it can be looked up at run
// time. Each call makes a new object with handles of its own, which mean nothing to another
// object, and nothing here keeps the pointer.
extern "C" __attribute__((visibility("default"))) corv::kestrow::IMtkFlashLibrary* CorvMtkFlashLibrary()
{
    return new corv::kestrow::OwnFlashLibrary;
}

// Like CorvMtkFlashLibrary, this hands out a new object each time; it shares no handles or ports
// with the flash library.
extern "C" __attribute__((visibility("default"))) corv::kestrow::IMtkMetaLibrary* CorvMtkMetaLibrary()
{
    return new corv::kestrow::OwnMetaLibrary;
}
