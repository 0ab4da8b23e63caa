/*
 * Holds the shell's choices as functions over plain values, so they run without a window.
 * ParseShellCommand sorts the arguments into switches and names, and ChooseStartupFile settles on
 * a file through the caller's existence test. The others build the title and version texts and mix
 * the colours of the bar.
 */
#include "trelvik/views/shell_logic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace trelvik {

namespace {
bool IsSwitch(const std::string& argument, const char* name)
{
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
    const std::string rest = argument.substr(1);
    return rest.size() == std::char_traits<char>::length(name) &&
           std::equal(rest.begin(), rest.end(), name, [](char a, char b) {
               // The casts are needed because tolower is undefined for a negative char, which a
               // byte of a UTF-8 name can be.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// "/word" or "-word" that names no file: a path has a further slash ("/home/x.Zo") or is there.
bool LooksLikeSwitch(const std::string& argument)
{
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
    if (argument[0] == '/' && argument.find('/', 1) != std::string::npos) return false;
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as not there, and
    // so as a switch.
    return !std::filesystem::exists(argument, ec);
}
}  // namespace

ShellCommand ParseShellCommand(const std::vector<std::string>& arguments)
{
    ShellCommand command;
    bool print = false, printTo = false;
    std::vector<std::string> names;
    for (const std::string& argument : arguments) {
        if (IsSwitch(argument, "p"))
            print = true;
        else if (IsSwitch(argument, "pt"))
            printTo = true;
        else if (LooksLikeSwitch(argument))
            continue;  // a switch of another verb (or one not known) asks nothing of the document
        else
            names.push_back(argument);
    }
    // A print switch without a file is dropped, leaving the default of a new document.
    if (names.empty()) return command;
    command.file = names.front();
    // The print-to switch wins when both are given. "/pt a.Zo Laser" yields file a.Zo and printer
    // Laser; names after the second are ignored.
    command.kind = printTo ? ShellCommand::FilePrintTo : print ? ShellCommand::FilePrint : ShellCommand::FileOpen;
    if (printTo && names.size() > 1) command.printer = names[1];
    return command;
}

std::string ChooseStartupFile(std::string_view commandLineFile, std::string_view firstRecentFile,
                              const std::function<bool(const std::string&)>& exists)
{
    // A named file is returned without an existence test, so a missing one is not silently
    // replaced by a recent file.
    if (!commandLineFile.empty()) return std::string(commandLineFile);
    if (!firstRecentFile.empty() && exists(std::string(firstRecentFile))) return std::string(firstRecentFile);
    if (exists(kExampleFile)) return kExampleFile;
    return {};
}

std::string FrameTitle(std::string_view documentPath)
{
    const std::string name =
        documentPath.empty() ? std::string("Untitled") : std::filesystem::path(documentPath).filename().string();
    return name + " - " + kWindowTitle;
}

std::string ProductVersionText(unsigned a, unsigned b, unsigned c, unsigned d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u,%u,%u,%u", a, b, c, d);
    return buf;
}

std::string AboutVersionLine(std::string_view productVersion)
{
    return std::string("Trelvik  Version ") + std::string(productVersion);
}

Rgb GradientColour(double percent, bool noise, const std::function<int()>& random)
{
    struct Stop {
        Rgb c;
        double at;
    };
    static constexpr Stop kStops[] = {{{200, 0, 0}, 0},  {{200, 200, 0}, 30}, {{0, 150, 0}, 60},
                                      {{0, 0, 140}, 70}, {{40, 0, 40}, 90},   {{0, 0, 0}, 100}};
    constexpr int kCount = static_cast<int>(std::size(kStops));
    // Finds the first stop at or past the percentage, starting at 1 so that a stop before it
    // always exists. For 45 the stops are 30 and 60, and halfway between them the colour is 100,
    // 175, 0.
    int k = 1;
    while (k < kCount - 1 && kStops[k].at < percent) ++k;
    const Stop& s0 = kStops[k - 1];
    const Stop& s1 = kStops[k];
    auto channel = [&](int c0, int c1) {
        return c0 + static_cast<int>((percent - s0.at) * (c1 - c0) / (s1.at - s0.at));
    };
    Rgb out{channel(s0.c.r, s1.c.r), channel(s0.c.g, s1.c.g), channel(s0.c.b, s1.c.b)};
    if (noise && random) {
        out.r = std::min(255, out.r + (random() & 0x2F));
        out.g = std::min(255, out.g + (random() & 0x2F));
        out.b = std::min(255, out.b + (random() & 0x2F));
    }
    return out;
}

}  // namespace trelvik
