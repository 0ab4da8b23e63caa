/*
 * Fixed tables give each module family its pages, page bar items and View menu indexes, and small
 * lookups hand them out as spans. A page's index is simply its position in the family's page set;
 * the bar items and View commands spell the same index out as a number. Adding, removing or moving
 * a page therefore means renumbering the matching bar table and the family's View column in step.
 * Nothing here changes at run time, so the spans stay valid for the whole program.
 */
#include "orvanta/core/page_sets.h"

namespace corv {

namespace {

using enum PageKind;

constexpr MapNavigation kLocatorMap{0, kGoogleMapPage};
constexpr MapNavigation kGnssSecondMap{1, kBaiduMapPage};

// Family 1 runs check kind 4 on the locator and 6 on the GNSS page; family 2 runs kind 8 on the locator like
// family 0, and kind 0 on the GNSS page. Only families 0 and 2 reset the APN edits.
const PageSetEntry kFamily0[] = {
    {Home, "HOME"},
    {Sms, "SMS", 0, false},
    {VoiceCall, "Voice Call", 2},
    {TcpUdp, "TCP/UDP", 3, true, true},
    {Ppp, "PPP", 7, true, true},
    {CellLocator, "CorvLocator", 8, true, true, 1, {kLocatorMap}},
    {AtCommand, "AT Command"},
    {Script, "Tessel"},
};

// The MMS page at index 2 moves everything after it up by one against family 0: Voice Call is 3
// here and 2 there.
const PageSetEntry kFamily1[] = {
    {Home, "HOME"},
    {Sms, "SMS", 0, false},
    {Mms, "MMS", 0},
    {VoiceCall, "Voice Call", 2},
    {TcpUdp, "TCP/UDP", 3},
    {Ppp, "PPP", 7},
    {CellLocator, "CorvLocator", 4, true, false, 1, {kLocatorMap}},
    {Gnss, "GNSS", 6, true, false, 2, {kLocatorMap, kGnssSecondMap}},
    {AtCommand, "AT Command"},
    {Script, "Tessel"},
};

// The locator stands before PPP, the reverse of family 1, and has no map to load, since its map
// count stays 0.
const PageSetEntry kFamily2[] = {
    {Home, "HOME"},
    {Sms, "SMS", 0, false},
    {Mms, "MMS", 0},
    {VoiceCall, "Voice Call", 2},
    {TcpUdp, "TCP/UDP", 3, true, true},
    {CellLocator, "Location", 8, true, true},
    {Ppp, "PPP", 7, true, true},
    {Gnss, "GNSS", 0},
    {AtCommand, "AT Command"},
    {Script, "Tessel"},
};

const PageBarItem kBar0[] = {
    {0, "Home", 283}, {1, "SMS", 284},         {2, "Voice Call", 285}, {3, "TCP/UDP", 286},
    {4, "PPP", 287},  {5, "CorvLocator", 313}, {6, "AT Command", 288}, {7, "Tessel", 289},
};

const PageBarItem kBar1[] = {
    {0, "Home", 283},        {1, "SMS", 284},  {2, "MMS", 284},        {3, "Voice Call", 285}, {4, "TCP/UDP", 286},
    {5, "PPP", 287},         {6, "CorvLocator", 313}, {7, "GNSS", 367}, {8, "AT Command", 288}, {9, "Tessel", 289},
};

const PageBarItem kBar2[] = {
    {0, "Home", 283},        {1, "SMS", 284},  {2, "MMS", 284},        {3, "Voice Call", 285}, {4, "TCP/UDP", 286},
    {5, "CorvLocator", 313}, {6, "PPP", 287},  {7, "GNSS", 367},       {8, "AT Command", 288}, {9, "Tessel", 289},
};

// The columns are families 0, 1 and 2. PPP, for example, is page 4, 5 and 6, matching its place in
// the three page sets.
const ViewCommand kViewCommands[] = {
    {32842, "Show &Home page", {0, 0, 0}},
    {32843, "Show &SMS page", {1, 1, 1}},
    {32869, "Show &MMS page", {-1, 2, 2}},
    {32844, "Show &Voice Call page", {2, 3, 3}},
    {32845, "Show &TCP/UDP page", {3, 4, 4}},
    {32846, "Show &PPP page", {4, 5, 6}},
    {32865, "Show Corv&Locator page", {5, 6, 5}},
    {32870, "Show &GNSS page", {-1, 7, 7}},
    {32847, "Show &AT Command page", {6, 8, 8}},
    {32848, "Show &Tessel page", {7, 9, 9}},
};

}  // namespace

std::span<const PageSetEntry> PageSet(int family)
{
    switch (family) {
    case 0: return kFamily0;
    case 1: return kFamily1;
    case 2: return kFamily2;
    default: return {};
    }
}

std::span<const PageBarItem> PageBarItems(int family)
{
    switch (family) {
    case 0: return kBar0;
    case 1: return kBar1;
    case 2: return kBar2;
    default: return {};
    }
}

std::span<const ViewCommand> ViewCommands() { return kViewCommands; }

// An unknown family has an empty set, so this gives 0 - 1 = -1. The size is cast before the
// subtraction because an unsigned 0 - 1 would wrap.
int LastPageIndex(int family) { return static_cast<int>(PageSet(family).size()) - 1; }

int PageIndexOf(int family, PageKind page)
{
    const auto set = PageSet(family);
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i].page == page)
            return static_cast<int>(i);
    return -1;
}

// Unlike the table lookups, this has an answer for an unknown family too: everything but 0 gets
// "UNINET".
std::string GetDefaultApn(int family) { return family == 0 ? "CMNET" : "UNINET"; }

}  // namespace corv
