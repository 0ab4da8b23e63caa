// What the main window's command bars hold: the menu with its family-dependent items, the toolbar, the
// images beside the menu items, the tool tips of the commands and the look of each command's image.
#pragma once

#include <string>
#include <vector>

#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/toolbar_images.h"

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
};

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

}  // namespace corv
