#include "orvanta/app/main_commands.h"

#include "orvanta/core/page_sets.h"

namespace corv {

using controls::MenuItem;

namespace {

MenuItem ViewItem(int id)
{
    for (const ViewCommand& command : ViewCommands())
        if (command.id == id)
            return MenuItem::Command(id, command.label);
    return MenuItem::Command(id, "");
}

}  // namespace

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

controls::ToolbarResource MenuImageCommands()
{
    return controls::ToolbarResource{
        24, 22,
        {ID_SAVE_SETTING, ID_SYSTEM_PARAMETERS, ID_SERIAL_PORT_PARAMETERS, ID_SHOW_UART_WINDOW, ID_SAVE_LOG,
         ID_CLEAR_INFORMATION, ID_SHOW_HEX_ASCII, ID_CONTACT_US, ID_HELP, ID_AT_COMMANDS_MANAGER, ID_CALCULATOR,
         ID_NOTEBOOK, ID_DEVICE_MANAGER, ID_DOS_COMMAND_LINE, ID_DOMAIN_PARSE, ID_GUIDANCE, ID_RELOAD_AT_LOG}};
}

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

}  // namespace corv
