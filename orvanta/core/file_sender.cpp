#include "orvanta/core/file_sender.h"

#include "orvanta/core/serial_port.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace corv {

Status SerialFileSendPort::Write(std::string_view bytes)
{
    return m_port.QueueWrite(bytes.data(), static_cast<int>(bytes.size()));
}

FileSendPort::Wait SerialFileSendPort::WaitWritten(std::chrono::milliseconds slice)
{
    if (m_port.WaitWriteDone(slice))
        return m_port.PortFailed() ? Wait::Failed : Wait::Written;
    // A monitor that ended writes nothing more: waiting on would never end.
    return m_port.m_bThreadAlive == 0 || m_port.PortFailed() ? Wait::Failed : Wait::Pending;
}

bool ReadFileBytes(const std::string& path, std::string& data)
{
    data.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        data.reserve(static_cast<std::size_t>(info.st_size));
    char block[64 * 1024];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        data.append(block, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

FileSendOutcome SendInPieces(std::string_view data, std::size_t pieceSize, FileSendPort& port,
                             const FileSendHooks& hooks)
{
    FileSendOutcome out;
    const auto stopped = [&] { return hooks.stopped && hooks.stopped(); };
    const auto failed = [&](Error error) {
        out.end = FileSendEnd::PortFailed;
        out.error = std::move(error);
        return out;
    };
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    const std::uint64_t total = data.size();
    while (!data.empty()) {
        if (stopped()) {
            out.end = FileSendEnd::Stopped;
            return out;
        }
        const std::string_view piece = data.substr(0, pieceSize);
        if (Status written = port.Write(piece); !written)
            return failed(written.error());
        for (;;) {
            const FileSendPort::Wait wait = port.WaitWritten(hooks.waitSlice);
            if (wait == FileSendPort::Wait::Written)
                break;
            if (wait == FileSendPort::Wait::Failed)
                return failed(Error::Make(ErrorKind::System, "the port failed while the file was sent"));
            if (stopped()) {
                out.end = FileSendEnd::Stopped;
                return out;
            }
        }
        out.sent += piece.size();
        data.remove_prefix(piece.size());
        if (hooks.progress)
            hooks.progress(out.sent, static_cast<int>(out.sent * 100 / total));
    }
    return out;
}

}  // namespace corv
