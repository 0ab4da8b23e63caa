#include "orvanta/app/startup.h"

#include "platform/bounded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <fstream>

namespace corv {

StartupChoice ChooseFamilyAndPort(StartupUi& ui, int storedFamily, CommPortSettings& commPort)
{
    StartupChoice choice;
    const int preset = storedFamily >= 0 && storedFamily <= 2 ? storedFamily : 0;
    choice.family = ui.RunStartDialog(preset);
    if (choice.family < 0 || choice.family > 2)
        choice.family = preset;
    if (commPort.port < 1) {
        const std::optional<CommPortSettings> chosen = ui.RunPortDialog(commPort);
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
    std::error_code ec;
    if (exeDirWritable && !std::filesystem::exists(exeDir / kBuildTreeMarker, ec))
        return exeDir;
    return userDataDir;
}

std::vector<std::string> SeedShippedFiles(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::vector<std::string> problems;
    std::error_code ec;
    if (std::filesystem::equivalent(from, to, ec))
        return problems;
    for (const char* name : kShippedParamFiles) {
        const std::filesystem::path target = to / name;
        if (std::filesystem::exists(target, ec) || !std::filesystem::exists(from / name, ec))
            continue;
        // Copied beside and renamed: a copy cut short never passes for the shipped file. The copy goes into a
        // new file of a name no other file has, so that nothing of the user's beside it is replaced or removed.
        std::string leaf = ".";
        leaf.append(name).append(".XXXXXX");
        std::string part = (to / leaf).string();
        const int fd = ::mkostemp(part.data(), O_CLOEXEC);
        if (fd < 0) {
            ec.assign(errno, std::generic_category());
        } else {
            ::close(fd);
            std::filesystem::copy_file(from / name, part, std::filesystem::copy_options::overwrite_existing, ec);
            if (!ec)
                std::filesystem::rename(part, target, ec);
        }
        if (ec) {
            problems.push_back("cannot copy " + (from / name).string() + " to " + target.string() + ": " + ec.message());
            if (fd >= 0)
                std::filesystem::remove(part, ec);
        }
    }
    return problems;
}

std::filesystem::path ApnDbPath(const std::filesystem::path& paramDir) { return paramDir / "APN.db"; }

std::FILE* OpenTempLog(const std::filesystem::path& folder)
{
    // Opened without waiting: a FIFO or a device at the log's path would otherwise hold the start-up.
    const Result<int> opened = OpenRegularFileForAppending(folder / "Orvanta_Temp_log.txt");
    if (!opened)
        return nullptr;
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
