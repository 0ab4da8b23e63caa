// Decisions of Trelvik's application shell that need no window: which file opens at start, the
// window title, the version texts of the About box and the colours of its animated bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvik {

inline constexpr const char* kExampleFile = "Example.Zo";
inline constexpr const char* kWindowTitle = "Trelvik Differential Controlled Impedance Calculator";
inline constexpr const char* kProgramName = "Trelvik";
inline constexpr const char* kCompanyName = "Kelson";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kImperialUnitsKey = "ImperialUnits";
// The program that opens a web address (the About box's link), given the address as its one argument.
inline constexpr const char* kBrowserKey = "Browser";
inline constexpr const char* kDefaultBrowser = "xdg-open";
inline constexpr const char* kRecentSection = "Recent File List";
inline constexpr int kRecentFileCount = 4;

// What the command line asks of the program, as the shell's verbs pass it: a new document, a file to open,
// or a file to print ("/p file", the print verb) or to print on a named printer ("/pt file printer [driver
// port]", the print-to verb). Switches are taken with "/" or "-" in any case of letters; the automation
// switches are the service's and are left out here; other switches are passed over.
struct ShellCommand {
    enum Kind { FileNew, FileOpen, FilePrint, FilePrintTo };
    Kind kind = FileNew;
    std::string file;
    std::string printer;
    bool operator==(const ShellCommand&) const = default;
};
ShellCommand ParseShellCommand(const std::vector<std::string>& arguments);

// The file to open at start when the command line names none: the first recent file when it still
// exists, else "Example.Zo" in the working folder when it exists; empty means a new document.
std::string ChooseStartupFile(std::string_view commandLineFile, std::string_view firstRecentFile,
                              const std::function<bool(const std::string&)>& exists);

// "Untitled - Trelvik ..." or "<file name> - Trelvik ...".
std::string FrameTitle(std::string_view documentPath);

// The product version as the About box shows it: "2,0,3,0".
std::string ProductVersionText(unsigned a, unsigned b, unsigned c, unsigned d);
// "Trelvik  Version %s" with the version in place of %s.
std::string AboutVersionLine(std::string_view productVersion);
// This build's product version.
std::string ProgramProductVersion();

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour of the About box's bar at a percentage of its length: red through yellow, green, blue and
// purple to black. With noise, each channel gets a random speckle of up to 0x2F (red first), limited to 255.
Rgb GradientColour(double percent, bool noise, const std::function<int()>& random);

}  // namespace trelvik
