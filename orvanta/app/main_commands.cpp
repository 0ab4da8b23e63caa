/*
 * Holds the main window's command tables and the decisions behind its commands, apart from the
 * window itself. The menu is built first and then altered for the device family, while the
 * picture, hint and skin tables answer by command id or index. An external tool passes through
 * several steps: its command line is read from the settings file, its program is looked up on the
 * search path, and it is started in a session of its own. Log text being reloaded is cut into
 * bounded pieces that carry over from one block to the next. Most functions keep no state; the
 * splitter holds an unfinished piece between calls.
 */
#include "orvanta/app/main_commands.h"

#include "orvanta/core/page_sets.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace corv {

using controls::MenuItem;

namespace {

// Labels come from the ViewCommands table, so a view's text is kept in one place. An id the table
// lacks still gives an item, with an empty label.
MenuItem ViewItem(int id)
{
    for (const ViewCommand& command : ViewCommands())
        if (command.id == id)
            return MenuItem::Command(id, command.label);
    return MenuItem::Command(id, "");
}

}  // namespace

// The outer popup has no text and merely holds the top-level menus. ApplyFamilyMenuEdits finds
// "&View" and "&Setting" by their exact text, ampersand included, so renaming one here means
// renaming it there.
MenuItem MainMenu()
{
    return MenuItem::Popup("", {
        MenuItem::Popup("&File", {MenuItem::Command(ID_SAVE_SETTING, "Save &Setting"),
                                  MenuItem::Command(ID_SAVE_LOG, "Save &Log"), MenuItem::Command(ID_APP_EXIT, "E&xit")}),
        MenuItem::Popup("&Setting", {MenuItem::Command(ID_SYSTEM_PARAMETERS, "&System parameters set"),
                                     MenuItem::Command(ID_SERIAL_PORT_PARAMETERS, "Serial &port parameter set"),
                                     MenuItem::Command(ID_AT_COMMANDS_MANAGER, "&AT commands manager"),
                                     MenuItem::Command(ID_SHOW_UART_WINDOW, "Show &UART data controlling window"),
                                     MenuItem::Command(ID_CLEAR_INFORMATION, "Clear &information"),
                                     MenuItem::Command(ID_SHOW_HEX_ASCII, "Show in &HEX/ASCII"),
                                     MenuItem::Command(ID_RELOAD_AT_LOG, "&Reload AT log"),
                                     MenuItem::Command(ID_APN_LIST, "AP&N list")}),
        MenuItem::Popup("&Tool", {MenuItem::Command(ID_CALCULATOR, "&Calculator"),
                                  MenuItem::Command(ID_NOTEBOOK, "&Notebook"),
                                  MenuItem::Command(ID_DEVICE_MANAGER, "&Device manager"),
                                  MenuItem::Command(ID_DOS_COMMAND_LINE, "DOS command &line"),
                                  MenuItem::Command(ID_DOMAIN_PARSE, "Domain &parse"), MenuItem::Separator(),
                                  MenuItem::Command(ID_HEX_STRING_TRANS, "&HEX string trans"),
                                  MenuItem::Command(ID_PDU_STRING_TRANS, "PDU string &trans")}),
        MenuItem::Popup("&View", {ViewItem(32842), ViewItem(32843), ViewItem(32844), ViewItem(32845), ViewItem(32846),
                                  ViewItem(32865), ViewItem(32847), ViewItem(32848)}),
        MenuItem::Popup("&Help", {MenuItem::Command(ID_GUIDANCE, "&Guidance"), MenuItem::Command(ID_HELP, "Help")}),
    });
}

// Meant for a freshly built menu: nothing checks whether the items are already there, so a second
// call would add them again. A popup that isn't found is passed over.
void ApplyFamilyMenuEdits(MenuItem& menu, int family)
{
    auto popup = [&menu](const char* text) -> MenuItem* {
        for (MenuItem& item : menu.items)
            if (item.popup && item.text == text)
                return &item;
        return nullptr;
    };
    if (MenuItem* view = popup("&View"); view && (family == 1 || family == 2)) {
        auto& items = view->items;
        // The second position counts the item just inserted, so the order of these two lines
        // matters. With the eight items of MainMenu, 32869 lands after 32843, and 32870 then lands
        // between 32865 and 32847. The minimum keeps the position within a shorter menu.
        items.insert(items.begin() + std::min<std::ptrdiff_t>(2, std::ssize(items)), ViewItem(32869));
        items.insert(items.begin() + std::min<std::ptrdiff_t>(7, std::ssize(items)), ViewItem(32870));
    }
    if (MenuItem* setting = popup("&Setting"))
        setting->items.push_back(MenuItem::Popup(
            "&Map type", {MenuItem::Command(ID_GOOGLE_MAP, "Google Map"), MenuItem::Command(ID_BAIDU_MAP, "Baidu Map")}));
}

controls::ToolbarResource MainToolbar()
{
    return controls::ToolbarResource{24, 25,
                                     {ID_SAVE_SETTING, ID_SYSTEM_PARAMETERS, ID_SERIAL_PORT_PARAMETERS, 0,
                                      ID_SHOW_UART_WINDOW, 0, ID_SAVE_LOG, ID_CLEAR_INFORMATION, ID_SHOW_HEX_ASCII, 0,
                                      ID_CONTACT_US, ID_HELP}};
}

// The first nine commands are those of MainToolbar in the same order, without its zeros; the other
// eight have no toolbar button. A command added here also needs a case in CommandPictureOf, or it
// gets the plain grey picture.
controls::ToolbarResource MenuImageCommands()
{
    return controls::ToolbarResource{
        24, 22,
        {ID_SAVE_SETTING, ID_SYSTEM_PARAMETERS, ID_SERIAL_PORT_PARAMETERS, ID_SHOW_UART_WINDOW, ID_SAVE_LOG,
         ID_CLEAR_INFORMATION, ID_SHOW_HEX_ASCII, ID_CONTACT_US, ID_HELP, ID_AT_COMMANDS_MANAGER, ID_CALCULATOR,
         ID_NOTEBOOK, ID_DEVICE_MANAGER, ID_DOS_COMMAND_LINE, ID_DOMAIN_PARSE, ID_GUIDANCE, ID_RELOAD_AT_LOG}};
}

// Each answer holds two texts parted by a newline, the description first and the short name after
// it. Commands without a case give an empty string.
std::string CommandString(int command)
{
    switch (command) {
    case ID_SAVE_SETTING: return "Save the settings of the page shown\nSave setting";
    case ID_SYSTEM_PARAMETERS: return "Set the system parameters\nSystem parameters set";
    case ID_SERIAL_PORT_PARAMETERS: return "Set the serial port parameters\nSerial port parameter set";
    case ID_SHOW_UART_WINDOW: return "Show or hide the UART data controlling window\nShow UART data controlling window";
    case ID_SAVE_LOG:
        return "Save the data of the region of sent and received data to a file\n"
               "Save the data of the region of sent and received data to a file";
    case ID_CLEAR_INFORMATION: return "Clear the data shown\nClear data";
    case ID_SHOW_HEX_ASCII: return "Show the data in hex or as text\nShow in HEX/ASCII";
    case ID_CONTACT_US: return "Open the maker's web page\nContact us";
    case ID_HELP: return "Open the help\nHelp";
    default: return {};
    }
}

CommandPicture CommandPictureOf(int command)
{
    switch (command) {
    case ID_SAVE_SETTING: return {{30, 100, 190}, "S"};
    case ID_SYSTEM_PARAMETERS: return {{90, 90, 110}, "P"};
    case ID_SERIAL_PORT_PARAMETERS: return {{20, 140, 140}, "C"};
    case ID_SHOW_UART_WINDOW: return {{120, 70, 170}, "U"};
    case ID_SAVE_LOG: return {{30, 140, 60}, "L"};
    case ID_CLEAR_INFORMATION: return {{200, 60, 40}, "X"};
    case ID_SHOW_HEX_ASCII: return {{210, 130, 0}, "H"};
    case ID_CONTACT_US: return {{0, 120, 210}, "@"};
    case ID_HELP: return {{40, 80, 200}, "?"};
    case ID_AT_COMMANDS_MANAGER: return {{150, 40, 110}, "A"};
    case ID_CALCULATOR: return {{100, 100, 100}, "="};
    case ID_NOTEBOOK: return {{170, 130, 60}, "N"};
    case ID_DEVICE_MANAGER: return {{60, 110, 60}, "D"};
    case ID_DOS_COMMAND_LINE: return {{20, 20, 20}, ">"};
    case ID_DOMAIN_PARSE: return {{0, 130, 180}, "W"};
    case ID_GUIDANCE: return {{200, 100, 0}, "G"};
    case ID_RELOAD_AT_LOG: return {{60, 160, 90}, "R"};
    default: return {{128, 128, 128}, ""};
    }
}

// The first condition that holds decides the message, so a busy program is reported ahead of any
// open connection. An empty string means nothing stands in the way of closing.
std::string CloseRefusal(const AppFlags& flags)
{
    if (flags.m_bBusy)
        return "Program is running!";
    if (flags.m_bLocatorPdpActive)
        return "Please exit after deacting the Corvlocator context!";
    if (flags.m_bTcpUdpActive)
        return "Please exit after deacting the TCP/UDP context!";
    if (flags.m_bPppOnline)
        return "Please exit after disconnecting the PPP dial!";
    return {};
}

int ReloadLineKind(std::string_view line)
{
    if (line.find("/* ") != std::string_view::npos)
        return 0;
    return line.find('S') == 25 ? 0 : 1;
}

// Between calls m_open is shorter than kPiece, because a full piece is handed out at once. So
// there is room for at least one byte and each round shortens the block. Feeding "ab\ncd" hands
// out "ab\n" and keeps "cd" for the next call.
void ReloadSplitter::Feed(std::string_view block, const std::function<void(const std::string&)>& piece)
{
    while (!block.empty()) {
        const std::size_t room = kPiece - m_open.size();
        // The search stops at the room left, so a line feed further on cannot make a piece longer
        // than kPiece; an overlong line is cut there and goes on in the next piece.
        const std::size_t lf = block.substr(0, room).find('\n');
        const std::size_t take = lf == std::string_view::npos ? std::min(room, block.size()) : lf + 1;
        m_open.append(block.substr(0, take));
        block.remove_prefix(take);
        if (lf != std::string_view::npos || m_open.size() == kPiece) {
            piece(m_open);
            m_open.clear();
        }
    }
}

// Hands out a last line that has no line feed; call it once after the final block. Empty input
// gives no piece, and the splitter is ready for new input afterwards.
void ReloadSplitter::Finish(const std::function<void(const std::string&)>& piece)
{
    if (!m_open.empty())
        piece(m_open);
    m_open.clear();
}

std::vector<std::string> ReloadPieces(std::istream& in)
{
    std::vector<std::string> pieces;
    const auto keep = [&pieces](const std::string& piece) { pieces.push_back(piece); };
    ReloadSplitter splitter;
    char block[4096];
    // The last, shorter block makes read fail although it delivered bytes, so gcount decides
    // whether there is still something to feed. The read after that delivers nothing and ends the
    // loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        splitter.Feed(std::string_view(block, static_cast<std::size_t>(in.gcount())), keep);
    splitter.Finish(keep);
    return pieces;
}

// At 09:05:07 the name is "log090507.txt". The date is not part of it, so the same second on
// another day proposes the same name.
std::string ProposedLogName(const std::tm& local)
{
    char name[32];
    std::snprintf(name, sizeof name, "log%02d%02d%02d.txt", local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

// Returns whether the choice changed, not whether it was saved. Choosing the present type again
// writes nothing and leaves `written` untouched; after a failed save the new choice still stands
// in `settings`, and the failure is told through `written`.
bool ChooseMapType(SysParamSettings& settings, const std::filesystem::path& paramDir, bool google, Status* written)
{
    const int chosen = google ? 1 : 0;
    if (settings.GoogleMap == chosen)
        return false;
    settings.GoogleMap = chosen;
    const Status status = SaveSysParamKey(paramDir, settings, "GoogleMap");
    if (written)
        *written = status;
    return true;
}

std::filesystem::path HelpFile(const std::filesystem::path& exeDir, int family)
{
    return exeDir / (family == 0 ? "CorvaneHelp.chm" : "CorvaneHelp_Vega.chm");
}

// Pages from 1 up to the family's last have a topic of their own, and anything else opens topic
// 1001. For family 0, page 7 gives 1008 and page 8 gives 1001; for the other families page 9 gives
// 1010.
int HelpTopic(int family, int currentPage)
{
    const int last = family == 0 ? 7 : 9;
    return currentPage >= 1 && currentPage <= last ? 1001 + currentPage : 1001;
}

std::vector<std::string> HelpCommand(const std::vector<std::string>& command, const std::filesystem::path& file,
                                     int topic)
{
    const auto replaced = [](std::string word, std::string_view mark, const std::string& by) {
        // The search goes on behind the inserted text, so a value that itself contains the mark is
        // not replaced again without end.
        for (std::size_t at = word.find(mark); at != std::string::npos; at = word.find(mark, at + by.size()))
            word.replace(at, mark.size(), by);
        return word;
    };
    std::vector<std::string> argv;
    bool namesFile = false;
    for (const std::string& word : command) {
        namesFile = namesFile || word.find("%f") != std::string::npos;
        argv.push_back(replaced(replaced(word, "%f", file.string()), "%t", std::to_string(topic)));
    }
    // A command that names no place for the file gets it as the last argument: {"viewer"} becomes
    // {"viewer", file}.
    if (!namesFile)
        argv.push_back(file.string());
    return argv;
}

// Splits at spaces and tabs, and a run of them counts as one. Quotes and backslashes are ordinary
// characters here, so a single argument cannot contain a blank.
std::vector<std::string> SplitCommand(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is emptied before the next word
            // is gathered.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Starts from the defaults in ToolCommands and replaces those for which the file has a value. A
// key that is absent, empty or all blanks keeps its default. The contact address is taken whole,
// not split into words.
ToolCommands LoadToolCommands(const std::filesystem::path& sysparamFile)
{
    ToolCommands tools;
    const auto read = [&sysparamFile](const char* key, std::vector<std::string>& argv) {
        auto words = SplitCommand(ReadProfileString(sysparamFile, "tools", key, ""));
        if (!words.empty())
            argv = std::move(words);
    };
    read("calculator", tools.calculator);
    read("notebook", tools.notebook);
    read("devicemanager", tools.deviceManager);
    read("commandline", tools.commandLine);
    read("help", tools.help);
    read("browser", tools.browser);
    const std::string url = ReadProfileString(sysparamFile, "tools", "contacturl", "");
    if (!url.empty())
        tools.contactUrl = url;
    return tools;
}

bool IsWebAddress(std::string_view address)
{
    const auto starts = [address](std::string_view prefix) {
        if (address.size() <= prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Looks a program up much as a shell would and returns its path, or an empty string when none can
// be run. A name with a slash is tested as it stands, without the search path.
std::string FindProgram(const std::string& program)
{
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        // Directories often carry the execute permission too, so the regular file test is needed
        // beside it.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return runnable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty entry stands for the current directory: with ":/usr/bin" the first candidate is
        // "./" and the program's name.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (runnable(candidate))
            return candidate;
    }
    return {};
}

std::string MissingProgramText(const std::string& program, std::string_view key,
                               const std::filesystem::path& sysparamFile)
{
    return "The program \"" + program + "\" is not installed.\nChoose another one as the key \"" + std::string(key) +
           "\" in section [tools] of " + sysparamFile.string() + ", for example:\n" + std::string(key) +
           "=<program> <arguments>";
}

// Success means that setsid itself ended well. The started program's own exit is not seen here, so
// whether it exists is better asked of FindProgram beforehand.
Status StartDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return Error::Make(ErrorKind::InvalidArgument, "no program to start");
    // setsid -f starts the program in a session of its own and returns at once; only setsid is waited for.
    ProcessSpec command;
    command.argv = {"setsid", "-f"};
    command.argv.insert(command.argv.end(), argv.begin(), argv.end());
    command.timeout = std::chrono::seconds(10);
    auto exit = RunProcess(std::move(command));
    if (!exit)
        return exit.error();
    if (!exit->Succeeded())
        return Error::Make(ErrorKind::System, "setsid ended with " + std::to_string(exit->exitCode));
    return {};
}

// ID_SKIN_0 is compared on its own, so its number need not adjoin the others; ID_SKIN_1 to
// ID_SKIN_5 must be consecutive, since the index is their distance plus one. Other commands give
// -1.
int SkinIndexOfCommand(int command)
{
    if (command == ID_SKIN_0)
        return 0;
    if (command >= ID_SKIN_1 && command <= ID_SKIN_5)
        return command - ID_SKIN_1 + 1;
    return -1;
}

// Index 5 has no case of its own and shares the default colour with -1 and any other number out of
// range.
controls::Rgb GetSkinColor(int index)
{
    switch (index) {
    case 0: return {214, 215, 206};
    case 1: return {227, 227, 227};
    case 2: return {236, 238, 228};
    case 3: return {223, 224, 216};
    case 4: return {227, 227, 227};
    default: return {216, 220, 224};
    }
}

// While busy, each code is answered with 1; otherwise codes 2, 3 and 4 are, and the rest get 0.
long BarNotifyAnswer(bool busy, int code)
{
    return busy || code == 2 || code == 3 || code == 4 ? 1 : 0;
}

}  // namespace corv
