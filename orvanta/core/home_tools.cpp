/*
 * Sends text or a file straight to a port, searches for a working baud rate, and picks fields out
 * of modem replies. The file send and the scan reach the port and the page only through callbacks
 * in their deps structs, so neither touches a window. Both run in the calling thread and share a
 * `busy` flag with the outside: they set it to 1, go on while it reads 1, and clear it when they
 * finish. The reply helpers are plain text functions without state.
 */
#include "orvanta/core/home_tools.h"
#include "platform/bounded_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "orvanta/core/serial_port.h"

namespace corv {
namespace {

using Ms = std::chrono::milliseconds;

void Pause(const std::function<void(Ms)>& pause, Ms ms)
{
    // An empty callback means a real sleep, so the loops below keep their pacing without one.
    if (pause)
        pause(ms);
    else
        std::this_thread::sleep_for(ms);
}

void Tell(const std::function<void(const std::string&)>& message, const std::string& text)
{
    if (message)
        message(text);
}

void Progress(const HomeFileSendDeps& deps, int percent)
{
    if (deps.progress)
        deps.progress(percent);
}

// Waits (1 ms at a time) until the port wrote the piece, the send was stopped or the port failed.
Status WaitWritten(std::atomic<int>& busy, const HomeFileSendDeps& deps)
{
    for (;;) {
        // Completion is tested before failure, so a piece that was fully written counts even if
        // the port fails right after it.
        if (deps.writeDone())
            return {};
        if (deps.portFailed && deps.portFailed())
            return Error::Make(ErrorKind::System, "The port failed while the file was being sent!");
        // A stop is reported as success; the send loop sees the same flag and ends without an
        // error message.
        if (busy.load() != 1)
            return {};
        Pause(deps.pause, Ms{1});
    }
}

}  // namespace

std::string HomeSendTextBytes(std::string_view text, bool appendCrLf)
{
    std::string bytes(text);
    if (appendCrLf)
        bytes += "\r\n";
    return bytes;
}

// `write` and `writeDone` must be set, as they are called unchecked; the other callbacks may be
// empty. A stopped send and an empty file both return success.
Status HomeSendFile(const std::string& path, std::atomic<int>& busy, const HomeFileSendDeps& deps)
{
    // Each return goes through here, so `busy` is back at 0 however the send ends.
    const auto finish = [&](Status status) {
        busy.store(0);
        return status;
    };
    if (path.empty()) {
        Tell(deps.message, "Please select the source file!");
        return finish(Error::Make(ErrorKind::InvalidArgument, "Please select the source file!"));
    }
    busy.store(1);
    // Opened for reading only (a read-only file is sent as well), without waiting, and judged first: a FIFO
    // or a device is refused with the reason.
    constexpr std::size_t kMaxHomeFileBytes = 256u << 20;
    auto read = ReadBoundedFile(path, kMaxHomeFileBytes);
    if (!read) {
        // A missing file is what the message says; any other refusal adds its reason.
        std::string text = "Open file failed, caused by file broken or file nonexistent!";
        if (read.error().kind != ErrorKind::NotFound)
            text += "\n" + read.error().text;
        Tell(deps.message, text);
        Progress(deps, 0);
        return finish(Error::Make(read.error().kind, text));
    }
    const std::string data = std::move(*read);
    Progress(deps, 0);
    std::size_t sent = 0;
    while (sent < data.size() && busy.load() == 1) {
        // The last piece may be shorter: 150 bytes go out as 64, 64 and 22.
        const std::size_t n = std::min(kHomeFilePiece, data.size() - sent);
        Status written = deps.write(std::string_view(data).substr(sent, n));
        if (written)
            written = WaitWritten(busy, deps);
        if (!written) {
            Tell(deps.message, written.error().text);
            Progress(deps, 0);
            return finish(written);
        }
        sent += n;
        const bool last = sent == data.size();
        // The division rounds down: for 150 bytes the reports are 42, 85 and 100.
        Progress(deps, last ? 100 : static_cast<int>(sent * 100 / data.size()));
        if (!last)
            Pause(deps.pause, Ms{5});
    }
    // Keeps the last percentage in place for a moment before it drops back to 0.
    Pause(deps.pause, Ms{100});
    Progress(deps, 0);
    return finish({});
}

// The callbacks hold `port` by reference, so it must outlive them. `progress`, `message` and
// `pause` stay empty for the caller to fill in.
HomeFileSendDeps HomeFileSendDepsFor(CSerialPort& port)
{
    HomeFileSendDeps deps;
    deps.write = [&port](std::string_view bytes) {
        return port.QueueWrite(bytes.data(), static_cast<int>(bytes.size()));
    };
    deps.writeDone = [&port] { return port.m_bWriteDone.load() != 0; };
    deps.portFailed = [&port] { return port.PortFailed(); };
    return deps;
}

// On success the port is left open at the rate found; after a failed sync it is closed before the
// next rate. `step` must be positive for the loop to advance.
int HomeBaudScan(std::atomic<int>& busy, const HomeBaudScanDeps& deps, int firstRate, int lastRate, int step)
{
    busy.store(1);
    for (int rate = firstRate; rate <= lastRate && busy.load() == 1; rate += step) {
        if (!deps.open(rate))
            continue;  // a rate the port does not take is skipped at once
        if (deps.sync()) {
            Tell(deps.message, "Baud rate is " + std::to_string(rate));
            busy.store(0);
            return rate;
        }
        deps.close();
        // The wait falls only between two attempts, not after the last rate.
        if (rate + step <= lastRate)
            Pause(deps.pause, Ms{1000});
    }
    // A stop during the last rate also lands here, so it isn't reported as a failed search.
    if (busy.load() != 1)
        return 0;  // stopped from outside
    Tell(deps.message, "AT SYNC Failed!");
    busy.store(0);
    return 0;
}

// For `+COPN: "00101","Test"` the colon is at 5 and the comma at 14, so the numeric name is the 5
// characters from 8 and the alpha name the 4 from 16.
bool ParseCopnReply(std::string_view reply, std::string* numeric, std::string* alpha)
{
    numeric->clear();
    alpha->clear();
    const std::size_t tag = reply.find("+COPN:");
    const std::size_t comma = reply.find(',');
    if (tag == std::string_view::npos || comma == std::string_view::npos)
        return false;
    const std::size_t colon = reply.find(':');
    // ": " and the opening quote follow the colon; the closing quote comes just before the comma.
    const std::size_t start = colon + 3;
    // Guards the unsigned length below, which would wrap around if the comma came too early.
    if (start < comma) {
        std::string_view name = reply.substr(start, comma - 1 - start);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        numeric->assign(name);
    }
    // After the comma and its quote, without the last character (the closing quote).
    if (comma + 2 < reply.size())
        alpha->assign(reply.substr(comma + 2, reply.size() - (comma + 2) - 1));
    return true;
}

// "COM12" against "COM3" compares 12 with 3 and gives 0; equal numbers give 1. A text of three
// characters or fewer, or a tail without leading digits, counts as 0.
int CompareNumberTails(std::string_view a, std::string_view b)
{
    const auto tail = [](std::string_view text) {
        // strtol needs a terminated string, which a string_view doesn't promise.
        const std::string rest(text.size() > 3 ? text.substr(3) : std::string_view());
        return std::strtol(rest.c_str(), nullptr, 10);
    };
    return tail(b) < tail(a) ? 0 : 1;
}

std::string CallInfoNumber(std::string_view notice)
{
    const std::size_t at = notice.find("ccinfo");
    if (at == std::string_view::npos)
        return {};
    // Starting at the tag skips quotes that stand before it.
    const std::size_t open = notice.find('"', at);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = notice.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(notice.substr(open + 1, close - open - 1));
}

}  // namespace corv
