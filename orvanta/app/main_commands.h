// What the main window's command bars hold: the menu with its family-dependent items, the toolbar, the
// images beside the menu items, the tool tips of the commands and the look of each command's image.
#pragma once

#include <ctime>
#include <functional>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/toolbar_images.h"
#include "orvanta/core/app_flags.h"
#include "orvanta/core/settings.h"
#include "platform/result.h"

namespace corv {

// Command identifiers of the main window.
enum : int {
    ID_SAVE_SETTING = 32807,
    ID_SAVE_LOG = 32851,
    ID_APP_EXIT = 57665,
    ID_SYSTEM_PARAMETERS = 32775,
    ID_SERIAL_PORT_PARAMETERS = 32856,
    ID_AT_COMMANDS_MANAGER = 32805,
    ID_SHOW_UART_WINDOW = 32839,
    ID_CLEAR_INFORMATION = 32776,
    ID_SHOW_HEX_ASCII = 32837,
    ID_RELOAD_AT_LOG = 32866,
    ID_APN_LIST = 32868,
    ID_GOOGLE_MAP = 32872,
    ID_BAIDU_MAP = 32873,
    ID_CALCULATOR = 32788,
    ID_NOTEBOOK = 32789,
    ID_DEVICE_MANAGER = 32790,
    ID_DOS_COMMAND_LINE = 32791,
    ID_DOMAIN_PARSE = 32835,
    ID_HEX_STRING_TRANS = 32863,
    ID_PDU_STRING_TRANS = 32864,
    ID_GUIDANCE = 32867,
    ID_HELP = 57670,
    ID_CONTACT_US = 32799,
    ID_STATUS_FAMILY_PANE = 59146,
    // The skin commands: bound by the main window, issued by no menu, toolbar or key of its own.
    ID_SKIN_0 = 32818,
    ID_SKIN_1 = 32821,
    ID_SKIN_2,
    ID_SKIN_3,
    ID_SKIN_4,
    ID_SKIN_5,
};

// The skin index a skin command sets (0 to 5); -1 for any other command.
int SkinIndexOfCommand(int command);
// The background colour of a skin: 0 (214,215,206), 1 and 4 (227,227,227), 2 (236,238,228), 3 (223,224,216),
// any other index (216,220,224).
controls::Rgb GetSkinColor(int index);

// What the main window answers a notice of an outlook bar it owns: 1 lets the bar apply a rename of an
// item (code 2) or a folder (3) or a drag (4), and every notice gets 1 while a task runs; else 0.
long BarNotifyAnswer(bool busy, int code);

// The menu as every family has it before the edits made when the window is created.
controls::MenuItem MainMenu();
// Families 1 and 2 get "Show &MMS page" and "Show &GNSS page" in the View menu; every family gets the
// "&Map type" submenu at the end of the Setting menu.
void ApplyFamilyMenuEdits(controls::MenuItem& menu, int family);

// The toolbar: 24 x 25 images, separators as 0.
controls::ToolbarResource MainToolbar();
// The commands whose images are drawn beside menu items, 24 x 22 pixels each.
controls::ToolbarResource MenuImageCommands();
// "prompt\ntool tip" of a command; empty for a command without one.
std::string CommandString(int command);

// The picture of a command's image: a tile colour and a short symbol.
struct CommandPicture {
    controls::Rgb colour;
    const char* symbol;
};
CommandPicture CommandPictureOf(int command);

// Why the main window may not close now: the first of the busy and connection checks that holds, as the text
// of its message box; empty when closing may be asked for.
std::string CloseRefusal(const AppFlags& flags);
inline constexpr const char* kCloseQuestion = "Please make sure to exit?";

// The kind a line of a reloaded data log is shown as: 0 (sent) for a comment line holding "/* " or a line whose
// first 'S' stands where a sent-direction time stamp has it (index 25), else 1 (received).
int ReloadLineKind(std::string_view line);
// The pieces of a log as it is reloaded: each line with its line end as read, a line longer than 511
// characters in several pieces.
std::vector<std::string> ReloadPieces(std::istream& in);
// The same cut made of a log that arrives a block at a time: Feed gives each piece completed by the block,
// Finish the piece the last block left open.
class ReloadSplitter {
public:
    static constexpr std::size_t kPiece = 511;
    void Feed(std::string_view block, const std::function<void(const std::string&)>& piece);
    void Finish(const std::function<void(const std::string&)>& piece);

private:
    std::string m_open;
};

// "logHHMMSS.txt" of a local time: the name Save Log proposes.
std::string ProposedLogName(const std::tm& local);

// Sets the map type (google: 1, else 0). A choice equal to the current type changes nothing and writes
// nothing (false); otherwise the type changes and key GoogleMap of sysparam.ini is written (true).
bool ChooseMapType(SysParamSettings& settings, const std::filesystem::path& paramDir, bool google,
                   Status* written = nullptr);

// The help file of a module family beside the program, and the help topic of the page shown.
std::filesystem::path HelpFile(const std::filesystem::path& exeDir, int family);
int HelpTopic(int family, int currentPage);
// The help viewer's argument vector: in the words of the configured command, "%f" stands for the help file and
// "%t" for the topic number; a command that names no "%f" gets the file as its last word. The stock command
// (xdg-open) takes a file only, so the topic reaches a viewer whose command names "%t".
std::vector<std::string> HelpCommand(const std::vector<std::string>& command, const std::filesystem::path& file,
                                     int topic);

// The programs the Tool menu starts and the maker's web page, from section "tools" of sysparam.ini: each
// command is a program and its arguments separated by blanks (no shell sees them); a missing key keeps its
// default.
struct ToolCommands {
    std::vector<std::string> calculator{"gnome-calculator"};
    std::vector<std::string> notebook{"gnome-text-editor"};
    std::vector<std::string> deviceManager{"x-terminal-emulator", "-e", "udevadm", "monitor", "--udev"};
    std::vector<std::string> commandLine{"x-terminal-emulator"};
    std::vector<std::string> help{"xdg-open"};
    std::vector<std::string> browser{"xdg-open"};
    std::string contactUrl = "https://www.example.com/";
};
ToolCommands LoadToolCommands(const std::filesystem::path& sysparamFile);
std::vector<std::string> SplitCommand(std::string_view text);
// Only http and https addresses are handed to the browser.
bool IsWebAddress(std::string_view address);
// The path of the program an argument vector starts (argv[0] as given when it holds a slash, else found on
// PATH); empty when there is no such program to run.
std::string FindProgram(const std::string& program);
// What the user is told when the program of a Tool command is not there: which program, and the key of
// section [tools] in sysparam.ini that chooses another.
std::string MissingProgramText(const std::string& program, std::string_view key,
                               const std::filesystem::path& sysparamFile);
// Starts a program of its own session, not waited for: it outlives this program and is never a zombie here.
// What the started program does is not reported.
Status StartDetached(const std::vector<std::string>& argv);

}  // namespace corv
