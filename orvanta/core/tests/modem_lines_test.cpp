/*
 * Feeds modem line notices to a ModemLineNotices object whose sinks write into local vectors, then
 * compares the recorded text. A notice for the configured port redraws the status pane even when
 * it repeats a known state, while the display line, and during a PPP dial the PPP status, come
 * only with a change. Reset forgets the line states, which makes the next raise a change again.
 * The last test covers FormatSmsTimestamp, which needs no such object.
 */
#include "orvanta/core/modem_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corv {
namespace {

using Strings = std::vector<std::string>;

TEST(ModemLineNotices, NoticeSequences)
{
    enum Line { Cts, Dsr, Ring, Rlsd };
    struct Notice {
        Line line;
        int state;
        int port;
    };
    struct Case {
        const char* name;
        bool pppDial;
        std::vector<Notice> notices;
        Strings panes;
        Strings displays;
        Strings ppp;
    };
    // The parentheses mark the line that the notice changed, and RLSD appears under the label DCD.
    // In the first row the repeated CTS still gives a second pane text but no second display text.
    const std::vector<Case> cases = {
        {"first CTS raise, then the same again", false, {{Cts, 1, 5}, {Cts, 1, 5}},
         {" DSR[0] CTS[1] RI[0] DCD[0]", " DSR[0] CTS[1] RI[0] DCD[0]"}, {"1:\r\nDSR:0 (CTS:1) RI:0 DCD:0\r\n"}, {}},
        {"another port changes nothing", false, {{Dsr, 1, 7}}, {}, {}, {}},
        {"ring up and down", false, {{Ring, 1, 5}, {Ring, 0, 5}},
         {" DSR[0] CTS[0] RI[1] DCD[0]", " DSR[0] CTS[0] RI[0] DCD[0]"},
         {"1:\r\nDSR:0 CTS:0 (RI:1) DCD:0\r\n", "1:\r\nDSR:0 CTS:0 (RI:0) DCD:0\r\n"}, {}},
        {"each line in its own format", false, {{Dsr, 1, 5}, {Rlsd, 1, 5}},
         {" DSR[1] CTS[0] RI[0] DCD[0]", " DSR[1] CTS[0] RI[0] DCD[1]"},
         {"1:\r\n(DSR:1) CTS:0 RI:0 DCD:0\r\n", "1:\r\nDSR:1 CTS:0 RI:0 (DCD:1)\r\n"}, {}},
        {"PPP dial gets changes without CR LF", true, {{Rlsd, 1, 5}, {Rlsd, 1, 5}},
         {" DSR[0] CTS[0] RI[0] DCD[1]", " DSR[0] CTS[0] RI[0] DCD[1]"}, {"1:\r\nDSR:0 CTS:0 RI:0 (DCD:1)\r\n"},
         {"DSR:0 CTS:0 RI:0 (DCD:1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings panes, displays, ppp;
        ModemLineSinks sinks;
        sinks.setStatusPane = [&](const std::string& t) { panes.push_back(t); };
        sinks.display = [&](int kind, std::string_view t) { displays.push_back(std::to_string(kind) + ":" + std::string(t)); };
        sinks.pppDialRunning = [&] { return c.pppDial; };
        sinks.appendModemStatus = [&](const std::string& t) { ppp.push_back(t); };
        sinks.configuredPort = [] { return 5; };
        // Declared after the vectors that the sinks capture by reference, so it is destroyed
        // before them.
        ModemLineNotices notices(std::move(sinks));
        for (const Notice& n : c.notices) {
            LRESULT r = 0;
            switch (n.line) {
            case Cts: r = notices.OnPortCts(n.state, n.port); break;
            case Dsr: r = notices.OnPortDsr(n.state, n.port); break;
            case Ring: r = notices.OnPortRing(n.state, n.port); break;
            case Rlsd: r = notices.OnPortRlsd(n.state, n.port); break;
            }
            // The result is 1 even for a repeated state and for a notice from port 7, which
            // changes nothing.
            EXPECT_EQ(r, 1);
        }
        EXPECT_EQ(panes, c.panes);
        EXPECT_EQ(displays, c.displays);
        EXPECT_EQ(ppp, c.ppp);
    }
}

// A lost port: the lines are no longer known; a line raised again on the next port is a change.
TEST(ModemLineNotices, ResetAfterALostPort)
{
    Strings panes, displays;
    ModemLineSinks sinks;
    sinks.setStatusPane = [&](const std::string& t) { panes.push_back(t); };
    sinks.display = [&](int kind, std::string_view t) { displays.push_back(std::to_string(kind) + ":" + std::string(t)); };
    // configuredPort and the PPP sinks stay unset here, and notices for port 5 still take effect.
    ModemLineNotices notices(std::move(sinks));
    notices.OnPortDsr(1, 5);
    notices.OnPortCts(1, 5);
    panes.clear();
    displays.clear();
    notices.Reset();
    EXPECT_EQ(panes, Strings{" DSR[0] CTS[0] RI[0] DCD[0]"});
    EXPECT_TRUE(displays.empty());
    EXPECT_EQ(notices.Dsr() + notices.Cts(), 0);
    // DSR was already 1 before Reset, so without the reset this would count as a repeat and
    // display nothing. CTS:0 in the text shows that the other line was cleared too.
    notices.OnPortDsr(1, 5);
    EXPECT_EQ(displays, Strings{"1:\r\n(DSR:1) CTS:0 RI:0 DCD:0\r\n"});
}

TEST(FormatSmsTimestamp, FourteenCharactersOnly)
{
    // The digits are cut into pairs: 24 becomes 2024, then 01, 02, 10, 20, 30, and the final 08
    // follows a plus sign as it stands. Input of 13 or 15 characters, or none, comes back
    // unchanged.
    EXPECT_EQ(FormatSmsTimestamp("24010210203008"), "2024/01/02  10:20:30+08");
    EXPECT_EQ(FormatSmsTimestamp("99123123595932"), "2099/12/31  23:59:59+32");
    EXPECT_EQ(FormatSmsTimestamp("2401021020300"), "2401021020300");
    EXPECT_EQ(FormatSmsTimestamp("240102102030080"), "240102102030080");
    EXPECT_EQ(FormatSmsTimestamp(""), "");
}

}  // namespace
}  // namespace corv
