// The decisions of the program's start: the module family and the serial port asked for before the main window
// opens, where the main window goes, its title, and the files the start prepares.
#pragma once

#include "orvanta/positioning/maps/map_pages.h"

#include "orvanta/core/settings.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corv {

// The dialogs that start-up may show; the program shows its windows, tests answer in their place.
class StartupUi {
public:
    virtual ~StartupUi() = default;
    // Runs the start guide with the family preset and returns the family it holds when it closes, however it
    // was closed.
    virtual int RunStartDialog(int family) = 0;
    // Asks for the serial port; nothing on Cancel. On OK the values are already stored in commport.ini.
    virtual std::optional<CommPortSettings> RunPortDialog(const CommPortSettings& current) = 0;
};

struct StartupChoice {
    bool proceed = true;  // false: the program ends before its main window opens
    int family = 0;
};

// The stored family (the registry value moduletype) goes to the start dialog; a value other than 0, 1 and 2
// is taken as 0, since no page set exists for it. With no port stored (below 1) the port dialog follows and
// Cancel ends the program; OK takes its values into commPort.
StartupChoice ChooseFamilyAndPort(StartupUi& ui, int storedFamily, CommPortSettings& commPort);

struct WorkArea {
    int x = 0, y = 0, width = 0, height = 0;
};
struct FramePlacement {
    bool maximized = false;
    int x = 0, y = 0, width = 0, height = 0;
};
// Maximised when showmaximized is set; otherwise nwidth x nheight, centred against the work area's right and
// bottom edges, at 0 on an axis where the window does not fit.
FramePlacement PlaceMainFrame(const SysParamSettings& settings, const WorkArea& work);

// "Orvanta_V<major>.<minor>" from the program's version.
std::string FormatVersionTitle(int major, int minor);
std::string GetVersionTitle();
// The version of this build, "major.minor.patch".
std::string ProgramVersion();

// Status bar pane 0.
std::string FamilyStatusText(int family);

// The AT-command database of the family and the APN database, in the param folder.
std::filesystem::path AtcDbPath(const std::filesystem::path& paramDir, int family);
std::filesystem::path ApnDbPath(const std::filesystem::path& paramDir);

// The files the build puts into the param folder beside the program: the catalogues and the MMS page's
// default attachments.
inline constexpr const char* kShippedParamFiles[] = {"ATC.db", "ATC_Vega.db", "APN.db", "textfile.txt",
                                                     "jpgfile.jpg"};
// The file the build writes beside the program in its build folder: such a program keeps its settings in the
// user's folders, not in the build tree.
inline constexpr const char* kBuildTreeMarker = "orvanta-build-tree";

// Copies one shipped file to `target` when nothing stands there yet (a link to a missing file is written through);
// what is there already is left as it is. The error names both files and the reason.
Status SeedShippedFile(const std::filesystem::path& source, const std::filesystem::path& target);

// The folder the program keeps its files in: the user's data folder when the executable's folder is a build
// folder (it holds the marker) or cannot be written, else the executable's folder.
std::filesystem::path ChooseProgramFolder(const std::filesystem::path& exeDir, const std::filesystem::path& userDataDir,
                                          bool exeDirWritable);
// Copies each shipped file that `to` lacks from `from` (the param folder beside the program); a file already
// there is the user's and stays. Gives one line for each file that could not be copied.
std::vector<std::string> SeedShippedFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// The temporary log "Orvanta_Temp_log.txt" in the folder: appended to when it exists, else created. Null when
// it cannot be opened; start-up goes on without it.
std::FILE* OpenTempLog(const std::filesystem::path& folder);

// Writes a map page (0 the Baidu page "corvane_baidu.html", 1 the Google page "corvane_google.html") into the
// folder, replacing what is there, and returns its path; an error when it cannot be written.
Result<std::filesystem::path> WriteMapPage(const std::filesystem::path& folder, int which,
                                           const MapPageSettings& settings = {});

}  // namespace corv
