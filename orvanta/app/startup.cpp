/*
 * Settles what must be known before the main window opens: the family and port, the window's
 * place, the program's folder and the files in it. The functions keep no state between calls;
 * folders and settings come in as arguments, and questions to the user go through StartupUi. File
 * failures are handed back as a status, a list of lines or a null handle, so the caller decides
 * whether to go on.
 */
#include "orvanta/app/startup.h"

#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <fstream>

namespace corv {

StartupChoice ChooseFamilyAndPort(StartupUi& ui, int storedFamily, CommPortSettings& commPort)
{
    StartupChoice choice;
    // A stored 7 becomes 0 here; the same preset also stands in when the dialog returns a family
    // out of range.
    const int preset = storedFamily >= 0 && storedFamily <= 2 ? storedFamily : 0;
    choice.family = ui.RunStartDialog(preset);
    if (choice.family < 0 || choice.family > 2)
        choice.family = preset;
    if (commPort.port < 1) {
        const std::optional<CommPortSettings> chosen = ui.RunPortDialog(commPort);
        // On Cancel commPort keeps its old values, while choice.family already holds the guide's
        // answer.
        if (!chosen) {
            choice.proceed = false;
            return choice;
        }
        commPort = *chosen;
    }
    return choice;
}

FramePlacement PlaceMainFrame(const SysParamSettings& settings, const WorkArea& work)
{
    FramePlacement placement;
    placement.width = settings.nwidth;
    placement.height = settings.nheight;
    if (settings.showmaximized) {
        placement.maximized = true;
        return placement;
    }
    // These are edge coordinates, not sizes. A window 1200 wide against a right edge of 1920 gets
    // x = 360; one of 1920 or wider gets 0, so x never turns negative.
    const int right = work.x + work.width;
    const int bottom = work.y + work.height;
    placement.x = settings.nwidth < right ? (right - settings.nwidth) / 2 : 0;
    placement.y = settings.nheight < bottom ? (bottom - settings.nheight) / 2 : 0;
    return placement;
}

std::string FormatVersionTitle(int major, int minor)
{
    return "Orvanta_V" + std::to_string(major) + "." + std::to_string(minor);
}

std::string FamilyStatusText(int family) { return family == 0 ? "Orvanta_GSM" : "Orvanta_UMTS/HSPA"; }

std::filesystem::path AtcDbPath(const std::filesystem::path& paramDir, int family)
{
    return paramDir / (family == 0 ? "ATC.db" : "ATC_Vega.db");
}

std::filesystem::path ChooseProgramFolder(const std::filesystem::path& exeDir, const std::filesystem::path& userDataDir,
                                          bool exeDirWritable)
{
    // With an error code exists() does not throw: a marker lookup that fails counts as no marker,
    // and exeDir is chosen.
    std::error_code ec;
    if (exeDirWritable && !std::filesystem::exists(exeDir / kBuildTreeMarker, ec))
        return exeDir;
    return userDataDir;
}

Status SeedShippedFile(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // A missing source is a success too, so a file that was not shipped gives no problem line.
    std::error_code ec;
    if (std::filesystem::exists(target, ec) || !std::filesystem::exists(source, ec))
        return {};
    // Copied in one save (platform/replace_file.h): a copy cut short or killed never passes for the shipped file,
    // nothing of the user's beside it is replaced or removed, and a failure gives its real reason.
    const Status copied = ReplaceFileWith(
        target,
        [&](int fd) -> Status {
            auto opened = OpenRegularFileForReading(source);
            if (!opened)
                return opened.error();
            std::FILE* in = *opened;
            char block[65536];
            Status written;
            // Errors end the loop through `written` instead of returning, so the fclose below runs
            // on every path once the file is open. A short block is still written; only a read of
            // 0 bytes asks ferror whether it was the end or a failure.
            while (written) {
                const std::size_t n = std::fread(block, 1, sizeof block, in);
                if (n == 0) {
                    if (std::ferror(in))
                        written = Error::Make(ErrorKind::System, "reading it failed", EIO);
                    break;
                }
                if (Status put = WriteAllTo(fd, std::string_view(block, n), target); !put)
                    written = Error::Make(ErrorKind::System, std::strerror(put.error().code), put.error().code);
            }
            std::fclose(in);
            return written;
        },
        0666);
    if (!copied)
        return Error::Make(copied.error().kind, "cannot copy " + source.string() + " to " + target.string() + ": " +
                                                    SaveFailureReason(copied.error(), target),
                           copied.error().code);
    return {};
}

std::vector<std::string> SeedShippedFiles(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::vector<std::string> problems;
    // equivalent() gives false on an error, such as a folder that does not exist, and the copying
    // then reports file by file. One failed file does not stop the others.
    std::error_code ec;
    if (std::filesystem::equivalent(from, to, ec))
        return problems;
    for (const char* name : kShippedParamFiles)
        if (Status copied = SeedShippedFile(from / name, to / name); !copied)
            problems.push_back(copied.error().text);
    return problems;
}

std::filesystem::path ApnDbPath(const std::filesystem::path& paramDir) { return paramDir / "APN.db"; }

std::FILE* OpenTempLog(const std::filesystem::path& folder)
{
    // Opened without waiting: a FIFO or a device at the log's path would otherwise hold the start-up.
    const Result<int> opened = OpenRegularFileForAppending(folder / "Orvanta_Temp_log.txt");
    if (!opened)
        return nullptr;
    // fdopen takes over the descriptor only when it succeeds; on null it is still ours and would
    // leak without the close.
    std::FILE* log = ::fdopen(*opened, "ab");
    if (!log)
        ::close(*opened);
    return log;
}

Result<std::filesystem::path> WriteMapPage(const std::filesystem::path& folder, int which,
                                           const MapPageSettings& settings)
{
    if (which != 0 && which != 1)
        return Error::Make(ErrorKind::InvalidArgument, "map page " + std::to_string(which));
    return WriteMapPageFile(folder, which, settings);
}

}  // namespace corv
