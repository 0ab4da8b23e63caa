// Which feature pages each module family offers, in which order and under which names. The page host, the
// page bar and the View commands all number the pages the same way; the three tables are kept here together
// so that they can be checked against each other.
#pragma once

#include <span>
#include <string>

namespace corv {

enum class PageKind { Home, Sms, Mms, VoiceCall, TcpUdp, Ppp, CellLocator, Gnss, AtCommand, Script };

inline constexpr int kNoCheck = -1;
inline constexpr int kModuleFamilies = 3;

// Map page files: 1 is the Google map page, 2 the Baidu map page.
inline constexpr int kGoogleMapPage = 1;
inline constexpr int kBaiduMapPage = 2;

struct MapNavigation {
    int pane = 0;     // 0 the page's first map pane, 1 its second
    int mapPage = 0;  // kGoogleMapPage or kBaiduMapPage
};

// One page of a family's page set.
struct PageSetEntry {
    PageKind page;
    const char* caption;        // text of the page title bar
    int checkKind = kNoCheck;   // check-sequence kind run after the switch while the port is connected
    bool checkNotice = true;    // tell the user when the check reports the environment not ready
    bool defaultApn = false;    // the page's APN edit gets the family's default APN
    int mapCount = 0;
    MapNavigation maps[2] = {};
};

// One item of the page bar; its index is the page index it asks for.
struct PageBarItem {
    int index;
    const char* text;
    int icon;  // icon resource number
};

// A View menu command and the page index it shows in each family (-1: no such page in that family).
struct ViewCommand {
    int id;
    const char* label;
    int index[kModuleFamilies];
};

// Empty for a family other than 0, 1 and 2.
std::span<const PageSetEntry> PageSet(int family);
std::span<const PageBarItem> PageBarItems(int family);
std::span<const ViewCommand> ViewCommands();

// The last page index of the family's page set (7 for family 0, 9 for families 1 and 2); -1 for no family.
int LastPageIndex(int family);
// Index of the page in the family's page set, -1 when the family has no such page.
int PageIndexOf(int family, PageKind page);

// The APN the TCP/UDP, PPP and locator pages start from: "CMNET" for family 0, "UNINET" for the others.
std::string GetDefaultApn(int family);

}  // namespace corv
