// The GNSS page's window on a virtual display, driven by simulated clicks: its NMEA port is a pty of the
// module simulator that plays NMEA streams paced at a line rate, its map panes show local stub pages that
// record the script calls they get. Screenshots of the charts go to $CORV_TEST_OUTPUT.
#include "orvanta/positioning/ui/gnss_panel.h"

#include "orvanta/core/serial_port.h"

#include "orvanta/positioning/tests/nmea_test_util.h"
#include "orvanta/positioning/maps/map_pages.h"
#include "orvanta/positioning/ui/gnss_charts.h"
#include "tools/modem-sim/modem_sim.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "orvanta/positioning/ui/tests/map_stubs.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/wx_message_target.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cerrno>
#include <set>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

using namespace std::chrono;

namespace corv {
namespace {

namespace fs = std::filesystem;

constexpr int kNmeaCom = 47;

void ClickTab(CGnssPanel* panel, int tab)
{
    CGnssFolderTab* tabs = panel->FolderTab();
    const wxRect r = tabs->TabRect(tab);
    test::ClickAt(tabs->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
}

bool Screenshot(wxWindow* window, const std::string& name)
{
    return test::SaveWindowImage(window, test::TestOutputDir() / (name + ".png"));
}

// The chart as its window paints it, at its size on the screen.
bool ChartImage(CChartWindow* chart, const std::string& name)
{
    return chart->Render().SaveFile((test::TestOutputDir() / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
}

// Plays bytes into the NMEA port at a line rate: 10 bits a byte, in slices of 10 ms.
void FeedAtBaud(modemsim::ModemSim& sim, const std::string& bytes, int baud)
{
    const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(baud) / 10 / 100);
    for (std::size_t i = 0; i < bytes.size(); i += slice)
        sim.InjectRaw(std::string_view(bytes).substr(i, slice), 10ms);
}

// The recorded stream without its comment lines.
std::string RecordedStream()
{
    std::ifstream in(CORV_NMEA_DATA_DIR "/gnss_stream.nmea", std::ios::binary);
    std::string stream, line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '$')
            stream += line + "\n";
    return stream;
}

// Sentences whose "*hh" matches the XOR of their body, counted the receiver's way.
std::size_t GoodSentences(const std::string& stream)
{
    std::size_t good = 0;
    std::istringstream lines(stream);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t star = line.rfind('*');
        unsigned sum = 0;
        for (std::size_t i = 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(line[i]);
        good += std::strtoul(line.substr(star + 1, 2).c_str(), nullptr, 16) == sum;
    }
    return good;
}

// One epoch of a receiver tracking `count` satellites, all with a signal: GPS first (1..24), then GLONASS
// (65..); the first four are used in the fix.
std::string EpochWith(int count, int second)
{
    std::vector<int> gp, gl;
    for (int i = 0; i < count; ++i)
        (i < 16 ? gp : gl).push_back(i < 16 ? i + 1 : 65 + i - 16);
    char time[16];
    std::snprintf(time, sizeof time, "0931%02d.00", second);
    std::string epoch = test::Nmea(std::string("GPRMC,") + time + ",A,3114.000000,N,12128.000000,E,1.0,90.0,130524,,,A");
    epoch += test::Nmea(std::string("GPGGA,") + time + ",3114.000000,N,12128.000000,E,1,04,1.1,12.5,M,0.0,M,,");
    epoch += test::Nmea("GPGSA,A,3,01,02,03,04,,,,,,,,,2.0,1.1,1.7");
    const auto gsv = [&epoch](const char* talker, const std::vector<int>& sats) {
        const int messages = std::max<int>(1, (static_cast<int>(sats.size()) + 3) / 4);
        for (int m = 0; m < messages; ++m) {
            std::string body = std::string(talker) + "GSV," + std::to_string(messages) + "," + std::to_string(m + 1) +
                               "," + (sats.size() < 10 ? "0" : "") + std::to_string(sats.size());
            for (std::size_t k = static_cast<std::size_t>(m) * 4; k < sats.size() && k < static_cast<std::size_t>(m) * 4 + 4; ++k) {
                const int n = sats[k];
                char block[32];
                std::snprintf(block, sizeof block, ",%02d,%02d,%03d,%02d", n, 10 + (n * 7) % 80, (n * 37) % 360,
                              20 + (n * 3) % 30);
                body += block;
            }
            epoch += test::Nmea(body);
        }
    };
    gsv("GP", gp);
    gsv("GL", gl);
    return epoch;
}

int TrackedSatellites(const SatelliteTable& table)
{
    int n = 0;
    for (const SatelliteInfo& s : table)
        n += s.hasSnr != 0;
    return n;
}

std::string LabelText(CGnssPanel* panel, int id)
{
    auto* label = dynamic_cast<wxStaticText*>(panel->FindWindow(id));
    return label ? label->GetLabel().utf8_string() : std::string();
}

class GnssWindow {
public:
    explicit GnssWindow(int mapKind = 1, const fs::path& mapFolder = {}, bool portListed = true,
                        const std::function<void(GnssPageServices&)>& adjust = {})
    {
        auto opened = modemsim::ModemSim::Open();
        if (opened)
            nmea = std::move(*opened);
        ::setenv(("CORV_PORT_COM" + std::to_string(kNmeaCom)).c_str(), nmea ? nmea->SlavePath().c_str() : "", 1);
        GnssPageServices services;
        services.atPortOpen = [this] { return atOpen; };
        services.sendAtCommand = [this](const std::string& command) { atCommands.push_back(command); };
        services.busy = &busy;
        services.listPorts = [portListed] {
            if (!portListed)
                return std::vector<SerialPortInfo>{};
            SerialPortInfo port;
            port.portName = "COM" + std::to_string(kNmeaCom);
            port.friendlyName = "Corvane USB NMEA Port (COM" + std::to_string(kNmeaCom) + ")";
            return std::vector<SerialPortInfo>{port};
        };
        services.mapKind = [mapKind] { return mapKind; };
        if (!mapFolder.empty())
            services.mapPages = {mapFolder / "first.html", mapFolder / "second.html"};
        services.worldMapFile = CORV_WORLD_MAP_FILE;
        services.centreLatitude = 31.230416;
        services.centreLongitude = 121.473701;
        services.messageBox = [this](const std::string& text) {
            messages.push_back(text);
            if (onBox)
                onBox(text);
        };
        services.editPortSettings = [this](const NmeaPortSettings&) { return chosenSettings; };
        if (adjust)
            adjust(services);
        panel = window.Show<CGnssPanel>(services);
        frame = window.Frame();
        connect = panel->FindWindow(CGnssPanel::IDC_CONNECT);
    }
    ~GnssWindow()
    {
        window.Close();
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kNmeaCom)).c_str());
    }
    wxString ConnectLabel() const { return connect->GetLabel(); }

    std::unique_ptr<modemsim::ModemSim> nmea;
    bool atOpen = true;
    RunningFlag busy{0};
    std::vector<std::string> atCommands;
    std::vector<std::string> messages;
    // What a box does while it is shown: a real one runs the window's events until the user closes it.
    std::function<void(const std::string&)> onBox;
    std::optional<NmeaPortSettings> chosenSettings;  // what the port settings dialog gives
    test::PageFrame window{"GNSS", wxSize(760, 820)};
    wxFrame* frame = nullptr;
    CGnssPanel* panel = nullptr;
    wxWindow* connect = nullptr;
    wxUIActionSimulator& sim = test::Simulator();
};

TEST(GnssPageWindow, ConnectWithNoPortListedSaysSo)
{
    GnssWindow w(1, {}, false);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.messages.empty(); }));
    EXPECT_EQ(w.messages, (std::vector<std::string>{"Please select a NMEA port!"}));
    EXPECT_FALSE(w.panel->PortOpen());
    EXPECT_EQ(w.ConnectLabel(), "Connect");
    EXPECT_TRUE(w.atCommands.empty());
}

// The port settings chosen with even parity show it in the property text, but the NMEA port opens without
// parity: the line settings of the open port say so.
TEST(GnssPageWindow, NmeaPortOpensWithoutParity)
{
    GnssWindow w;
    ASSERT_NE(w.nmea, nullptr);
    NmeaPortSettings even;
    even.baud = 9600;
    even.parity = 2;
    w.chosenSettings = even;
    auto* property = dynamic_cast<wxComboBox*>(w.panel->FindWindow(CGnssPanel::IDC_PORT_PROPERTY));
    ASSERT_NE(property, nullptr);
    test::Click(property);
    test::Key(WXK_DOWN);
    test::Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortSettings().parity == 2; }));
    EXPECT_EQ(property->GetString(0), "9600,8,1,Even,None");

    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
    // A second descriptor on the pty reads the line settings the port was given.
    const int fd = ::open(w.nmea->SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        GTEST_SKIP() << "the open port cannot be looked at by this user: " << std::strerror(errno);
    termios line{};
    ASSERT_EQ(::tcgetattr(fd, &line), 0);
    ::close(fd);
    EXPECT_EQ(line.c_cflag & PARENB, 0u) << "no parity on the line";
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
}

TEST(GnssPageWindow, RecordedStreamFillsLabelsAndChartsAtBothRates)
{
    for (const int baud : {9600, 115200}) {
        SCOPED_TRACE(baud);
        GnssWindow w;
        ASSERT_NE(w.nmea, nullptr);

        // Without the module's AT port the NMEA port stays closed.
        w.atOpen = false;
        test::Click(w.connect);
        ASSERT_TRUE(test::WaitUntil([&] { return !w.messages.empty(); }));
        EXPECT_EQ(w.messages, (std::vector<std::string>{"Please connect the module first!"}));
        EXPECT_FALSE(w.panel->PortOpen());
        EXPECT_EQ(w.ConnectLabel(), "Connect");

        w.atOpen = true;
        test::Click(w.connect);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen() && w.ConnectLabel() == "Disconnect"; }));
        EXPECT_EQ(w.atCommands, (std::vector<std::string>{"AT+JGPS=1"}));

        // 0, 14 and 25 satellites: the sky plot and the signal bars of each (a satellite stays in the table
        // once listed, so the counts grow).
        int second = 0;
        for (const int count : {0, 14, 25}) {
            SCOPED_TRACE(count);
            const std::uint64_t before = w.panel->ReceivedBytes();
            const std::string epoch = EpochWith(count, ++second);
            FeedAtBaud(*w.nmea, epoch, baud);
            ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() == before + epoch.size(); }, 60s));
            EXPECT_EQ(TrackedSatellites(w.panel->SignalBars()->m_satellites), count);
            if (baud != 115200)
                continue;
            ClickTab(w.panel, kTabSkyView);
            ASSERT_TRUE(test::WaitUntil([&] { return w.panel->SkyView()->IsShownOnScreen(); }));
            EXPECT_TRUE(ChartImage(w.panel->SkyView(), "gnss_sky_" + std::to_string(count)));
            ClickTab(w.panel, kTabSignalBars);
            ASSERT_TRUE(test::WaitUntil([&] { return w.panel->SignalBars()->IsShownOnScreen(); }));
            EXPECT_TRUE(ChartImage(w.panel->SignalBars(), "gnss_bars_" + std::to_string(count)));
        }
        EXPECT_NEAR(w.panel->WorldMap()->Latitude(), 31.233333, 1e-6);

        const std::string stream = RecordedStream();
        const std::uint64_t before = w.panel->ReceivedBytes();
        FeedAtBaud(*w.nmea, stream, baud);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() == before + stream.size(); }, 60s))
            << w.panel->ReceivedBytes() << " of " << before + stream.size();
        EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_UTC_DATE), "120524");
        EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_UTC_TIME), "083026.0");
        EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_LATITUDE), "32.846119S");
        EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_LONGITUDE), "117.333961W");
        EXPECT_NE(LabelText(w.panel, CGnssPanel::IDC_DOP), "---");
        EXPECT_GT(TrackedSatellites(w.panel->SkyView()->m_satellites), 0);
        EXPECT_EQ(w.panel->SignalBars()->m_satellites, w.panel->Nmea().Satellites());
        EXPECT_NEAR(w.panel->WorldMap()->Latitude(), -32.846119, 1e-6);
        EXPECT_NEAR(w.panel->WorldMap()->Longitude(), -117.333961, 1e-6);

        // The NMEA text view shows what arrived.
        ClickTab(w.panel, kTabNmeaText);
        auto* view = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CGnssPanel::IDC_NMEA_VIEW));
        ASSERT_TRUE(test::WaitUntil([&] { return view->IsShownOnScreen(); }));
        EXPECT_NE(view->GetValue().Find("$GPRMC,083026.00,A,3250.767134,S"), wxNOT_FOUND);

        if (baud == 115200) {
            ClickTab(w.panel, kTabWorldMap);
            ASSERT_TRUE(test::WaitUntil([&] { return w.panel->WorldMap()->IsShownOnScreen(); }));
            EXPECT_TRUE(test::WaitUntil([&] { return w.panel->WorldMap()->PolygonCount() > 0; }));
            EXPECT_TRUE(Screenshot(w.panel, "gnss_track"));
            // The world map chart as a bitmap file: 24 bits, rows padded to four bytes.
            const fs::path bmp = test::TestOutputDir() / "gnss_world_map.bmp";
            ASSERT_TRUE(w.panel->WorldMap()->SaveAsBitmap(bmp.string()));
            const wxSize size = w.panel->WorldMap()->GetClientSize();
            EXPECT_EQ(fs::file_size(bmp), 54u + static_cast<std::uintmax_t>(size.y) * ((24 * size.x + 31) / 32) * 4);
        }

        test::Click(w.connect);
        EXPECT_EQ(w.ConnectLabel(), "Connect") << "the button changes at once";
        ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
        EXPECT_EQ(w.atCommands, (std::vector<std::string>{"AT+JGPS=1", "AT+JGPSEND"}));
        EXPECT_EQ(w.messages.size(), 1u);
    }
}

// The page's hidden controls, each shown by the test and then used as a user would: the command edit clears its
// hint at a click and sends its text with CR LF on the NMEA port at Enter (nothing while no NMEA port is open),
// Send does the same, Button1 shows the sample RMC record at its southern, eastern test position; the frame that
// marks the views' place is there, hidden.
TEST(GnssPageWindow, HiddenCommandEditSendButtonAndTestFeed)
{
    GnssWindow w;
    ASSERT_NE(w.nmea, nullptr);
    w.nmea->SetEcho(false);
    auto* edit = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CGnssPanel::IDC_COMMAND_EDIT));
    wxWindow* send = w.panel->FindWindow(CGnssPanel::IDC_SEND_COMMAND);
    wxWindow* testRmc = w.panel->FindWindow(CGnssPanel::IDC_TEST_RMC);
    wxWindow* viewFrame = w.panel->FindWindow(CGnssPanel::IDC_VIEW_FRAME);
    ASSERT_TRUE(edit && send && testRmc && viewFrame);
    EXPECT_FALSE(test::OnUi([&] {
        return edit->IsShown() || send->IsShown() || testRmc->IsShown() || viewFrame->IsShown();
    }));
    EXPECT_EQ(test::OnUi([&] { return send->GetLabel().utf8_string(); }), "Send");
    EXPECT_EQ(test::OnUi([&] { return testRmc->GetLabel().utf8_string(); }), "Button1");
    EXPECT_EQ(test::OnUi([&] { return edit->GetValue().utf8_string(); }),
              "Input command in this edit box, then push ENTER to send it ......");
    // A tab change keeps them hidden.
    ClickTab(w.panel, kTabNmeaText);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->CurrentTab() == kTabNmeaText; }));
    EXPECT_FALSE(test::OnUi([&] { return edit->IsShown(); }));

    test::OnUi([&] {
        edit->Show();
        edit->SetSize(10, 10, 300, -1);
        send->Show();
        send->Move(320, 10);
        testRmc->Show();
        testRmc->Move(420, 10);
        edit->Raise();
        send->Raise();
        testRmc->Raise();
    });
    ASSERT_TRUE(test::WaitUntil([&] { return edit->IsShownOnScreen() && testRmc->IsShownOnScreen(); }));

    // No NMEA port yet: Enter sends nothing.
    ASSERT_TRUE(test::TypeInto(edit, "$PCAS01*00"));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    EXPECT_TRUE(w.messages.empty());

    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
    EXPECT_EQ(test::OnUi([&] { return edit->GetValue().utf8_string(); }),
              "Input command in this edit, then push ENTER to send it ......");
    EXPECT_EQ(w.nmea->Received(), "") << "the Enter before the port opened sent nothing";

    // A click into the edit clears the hint; what is typed goes to the NMEA port at Enter.
    ASSERT_TRUE(test::Click(edit));
    ASSERT_TRUE(test::WaitUntil([&] { return edit->GetValue().empty(); }));
    ASSERT_TRUE(test::Type("$PCAS02,1000*2E"));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(w.nmea->WaitForReceived(17, 30s)) << w.nmea->Received();
    EXPECT_EQ(w.nmea->Received(), "$PCAS02,1000*2E\r\n");
    EXPECT_TRUE(w.atCommands == std::vector<std::string>{"AT+JGPS=1"}) << "nothing went to the AT port";

    // A click into a text that is no hint keeps it; Send writes it again.
    ASSERT_TRUE(test::Click(edit));
    EXPECT_EQ(test::OnUi([&] { return edit->GetValue().utf8_string(); }), "$PCAS02,1000*2E");
    w.nmea->ClearRecords();
    ASSERT_TRUE(test::Click(send));
    ASSERT_TRUE(w.nmea->WaitForReceived(17, 30s)) << w.nmea->Received();
    EXPECT_EQ(w.nmea->Received(), "$PCAS02,1000*2E\r\n");

    // Button1: the sample RMC record at 33.868820 S, 151.209290 E in the labels and on the world map.
    ASSERT_TRUE(test::Click(testRmc));
    ASSERT_TRUE(test::WaitUntil([&] { return LabelText(w.panel, CGnssPanel::IDC_LATITUDE) == "33.868820S"; }));
    EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_LONGITUDE), "151.209290E");
    EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_UTC_DATE), "130524");
    EXPECT_DOUBLE_EQ(test::OnUi([&] { return w.panel->WorldMap()->Latitude(); }), -33.868820);
    EXPECT_DOUBLE_EQ(test::OnUi([&] { return w.panel->WorldMap()->Longitude(); }), 151.209290);
    EXPECT_TRUE(w.messages.empty());
    // A tab other than the NMEA text hides the edit again.
    ClickTab(w.panel, kTabWorldMap);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->CurrentTab() == kTabWorldMap; }));
    EXPECT_FALSE(test::OnUi([&] { return edit->IsShown(); }));
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
}

// The charts' operations the page does not use, on the page's own charts as they are on the screen: a marker set
// by SetSkyMarker is placed where the plot's geometry (worked out here) puts it and its cell is filled red, the
// neighbouring cell not; a frame and a title drawn on the world map show in their colours.
TEST(GnssPageWindow, ChartOperationsNoPageUses)
{
    GnssWindow w;
    ClickTab(w.panel, kTabSkyView);
    CChartContrl_radar* sky = w.panel->SkyView();
    ASSERT_TRUE(test::WaitUntil([&] { return sky->IsShownOnScreen(); }));
    struct Drawn {
        wxImage image;
        std::vector<ChartPoint> placed;
        std::vector<bool> set;
        wxSize size;
    };
    const Drawn drawn = test::OnUi([&] {
        Drawn d;
        wxBitmap bitmap = sky->Render();  // the paint makes the markers again from the (empty) table
        d.set.push_back(sky->SetSkyMarker(0, true, 45, 100, 1, "G7"));
        d.set.push_back(sky->SetSkyMarker(1, false, 10, 10, 1, "G8"));   // set, not visible
        d.set.push_back(sky->SetSkyMarker(10, true, 10, 10, 1, "G9"));   // no such marker
        d.set.push_back(sky->SetSkyMarker(2, true, 95, 10, 1, "G10"));   // past the zenith
        d.placed = sky->PlaceSkyMarkers();
        wxMemoryDC dc(bitmap);
        sky->HighlightSkyCells(dc);
        dc.SelectObject(wxNullBitmap);
        d.image = bitmap.ConvertToImage();
        d.size = sky->GetClientSize();
        return d;
    });
    EXPECT_EQ(drawn.set, (std::vector<bool>{true, true, false, false}));
    const int cx = drawn.size.x / 2, cy = drawn.size.y / 2;
    const int r = (std::min(drawn.size.x, drawn.size.y) - 20) / 2 - 10;
    ASSERT_GT(r, 40);
    const auto at = [&](double e, double az) {
        const double d = (90 - e) * r / 90, rad = az * 3.14159265358979323846 / 180;
        return wxPoint(static_cast<int>(cx + d * std::sin(rad)), static_cast<int>(cy - d * std::cos(rad)));
    };
    ASSERT_EQ(drawn.placed.size(), 1u);
    EXPECT_NEAR(drawn.placed[0].x, at(45, 100).x, 1);
    EXPECT_NEAR(drawn.placed[0].y, at(45, 100).y, 1);
    const auto red = [&](wxPoint p) {
        return drawn.image.GetRed(p.x, p.y) == 255 && drawn.image.GetGreen(p.x, p.y) == 0 &&
               drawn.image.GetBlue(p.x, p.y) == 0;
    };
    EXPECT_TRUE(red(at(45, 97.5))) << "the marker's cell";
    EXPECT_FALSE(red(at(45, 112.5))) << "the next sector";
    EXPECT_FALSE(red(at(35, 97.5))) << "the next band";

    CChartContrl* world = w.panel->WorldMap();
    const wxImage framed = test::OnUi([&] {
        wxBitmap bitmap = world->Render();
        wxMemoryDC dc(bitmap);
        world->DrawFrame(dc, ChartRect{10, 10, 110, 70});
        world->m_title = "WWW";
        world->DrawTitle(dc, ChartRect{10, 10, 110, 70});
        world->m_title.clear();
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    });
    EXPECT_EQ(wxColour(framed.GetRed(10, 40), framed.GetGreen(10, 40), framed.GetBlue(10, 40)), wxColour(255, 255, 0));
    EXPECT_EQ(wxColour(framed.GetRed(60, 10), framed.GetGreen(60, 10), framed.GetBlue(60, 10)), wxColour(255, 255, 0));
    int cyan = 0;
    for (int x = 11; x < 109; ++x)
        for (int y = 11; y < 69; ++y)
            cyan += framed.GetRed(x, y) == 0 && framed.GetGreen(x, y) == 255 && framed.GetBlue(x, y) == 255;
    EXPECT_GT(cyan, 10) << "the title in RGB(0, 255, 255) inside the frame";

    // A label marker of the world map: its ellipse in its colour (4, red) around its point.
    const wxImage labelled = test::OnUi([&] {
        world->SetLabelMarker(0, true, 60, 40, 4, "AB");
        wxImage image = world->Render().ConvertToImage();
        world->SetLabelMarker(0, false, 60, 40, 4, "AB");
        return image;
    });
    EXPECT_EQ(wxColour(labelled.GetRed(60 - 11, 40), labelled.GetGreen(60 - 11, 40), labelled.GetBlue(60 - 11, 40)),
              wxColour(255, 0, 0));

    // The bitmap export of the two satellite charts: a 24-bit file of 54 bytes and the padded rows.
    for (CChartWindow* chart : {static_cast<CChartWindow*>(sky), static_cast<CChartWindow*>(w.panel->SignalBars())}) {
        const fs::path bmp = test::TestOutputDir() / "satellite-chart.bmp";
        const wxSize size = test::OnUi([&] { return chart->GetClientSize(); });
        ASSERT_TRUE(test::OnUi([&] { return static_cast<bool>(chart->SaveAsBitmap(bmp.string())); }));
        EXPECT_EQ(fs::file_size(bmp), 54u + static_cast<std::uintmax_t>(size.y) * ((24 * size.x + 31) / 32 * 4));
        fs::remove(bmp);
    }
}

TEST(GnssPageWindow, DisconnectWorksAfterTheAtPortClosedAndWaitsForTheRunningTask)
{
    GnssWindow w;
    ASSERT_NE(w.nmea, nullptr);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
    FeedAtBaud(*w.nmea, EpochWith(3, 1), 115200);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() > 0; }));

    // The button's clicks as the window took them, so that a click that changes nothing is seen to have come.
    std::atomic<int> clicks{0};
    test::OnUi([&] {
        w.connect->Bind(wxEVT_BUTTON, [&clicks](wxCommandEvent& event) {
            ++clicks;
            event.Skip();
        });
    });

    // While another task runs Disconnect does nothing: the port stays open, nothing is sent.
    w.busy = 1;
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return clicks.load() == 1; }));
    EXPECT_EQ(w.ConnectLabel(), "Disconnect");
    EXPECT_TRUE(w.panel->PortOpen());
    EXPECT_EQ(w.atCommands, (std::vector<std::string>{"AT+JGPS=1"}));

    // The task has ended and the module's port closed: the NMEA port still closes, no AT command is sent.
    w.busy = 0;
    w.atOpen = false;
    test::Click(w.connect);
    EXPECT_EQ(w.ConnectLabel(), "Connect");
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
    EXPECT_EQ(w.atCommands, (std::vector<std::string>{"AT+JGPS=1"}));
    EXPECT_TRUE(w.messages.empty());

    // While a task runs Connect does nothing.
    w.atOpen = true;
    w.busy = 1;
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return clicks.load() == 3; }));
    EXPECT_FALSE(w.panel->PortOpen());
    EXPECT_EQ(w.ConnectLabel(), "Connect");

    // The port is free again: a new connect opens it; the window closing with the port open closes it too.
    w.busy = 0;
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
    FeedAtBaud(*w.nmea, EpochWith(5, 2), 115200);
}

// The NMEA port lost under the page (the module unplugged): the port is closed and the button offers Connect
// again; the last fix stays, greyed, with a note in the NMEA view that it is the last the port gave. A connect to
// the module plugged in again shows live values.
TEST(GnssPageWindow, LostNmeaPortEndsTheConnectionAndMarksTheFixStale)
{
    GnssWindow w;
    ASSERT_NE(w.nmea, nullptr);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen() && w.ConnectLabel() == "Disconnect"; }));
    FeedAtBaud(*w.nmea, EpochWith(3, 1), 115200);
    ASSERT_TRUE(test::WaitUntil([&] { return LabelText(w.panel, CGnssPanel::IDC_LATITUDE) != "---"; }));
    const std::string latitude = LabelText(w.panel, CGnssPanel::IDC_LATITUDE);
    const int values[] = {CGnssPanel::IDC_UTC_DATE, CGnssPanel::IDC_UTC_TIME, CGnssPanel::IDC_LATITUDE,
                          CGnssPanel::IDC_LONGITUDE, CGnssPanel::IDC_ALTITUDE, CGnssPanel::IDC_SPEED,
                          CGnssPanel::IDC_SATELLITES_USED, CGnssPanel::IDC_LOCATING_TYPE, CGnssPanel::IDC_DOP};
    for (int id : values)
        EXPECT_TRUE(w.panel->FindWindow(id)->IsEnabled()) << id;
    EXPECT_FALSE(w.panel->DataStale());

    // The port's warning box is shown on the window's thread; while the user reads it, the page already
    // shows the fix greyed.
    bool boxShown = false;
    bool staleUnderBox = false;
    w.onBox = [&](const std::string&) {
        boxShown = true;
        if (!wxIsMainThread())
            return;  // a box from the port's own thread: the window cannot show it, nor anything while it waits
        // A modal box of its own: the window's events run under it until the fix is greyed (or long enough).
        wxDialog box(w.frame, wxID_ANY, "Orvanta");
        wxTimer watch;
        int ticks = 0;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            staleUnderBox = w.panel->DataStale();
            if (staleUnderBox || ++ticks > 200)
                box.EndModal(wxID_OK);
        });
        watch.Start(50);
        box.ShowModal();
        watch.Stop();
    };
    w.nmea->HangUp();
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen() && w.ConnectLabel() == "Connect" && boxShown; }))
        << w.ConnectLabel();
    w.onBox = nullptr;
    EXPECT_TRUE(staleUnderBox) << "the fix greyed only once the port's box was closed";
    EXPECT_TRUE(w.panel->DataStale());
    EXPECT_EQ(LabelText(w.panel, CGnssPanel::IDC_LATITUDE), latitude) << "the last fix stays on the page";
    for (int id : values)
        EXPECT_FALSE(w.panel->FindWindow(id)->IsEnabled()) << id;
    auto* view = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CGnssPanel::IDC_NMEA_VIEW));
    EXPECT_NE(view->GetValue().Find("/* The NMEA port COM47 was lost"), wxNOT_FOUND);
    EXPECT_TRUE(w.atCommands == std::vector<std::string>{"AT+JGPS=1"}) << "nothing more went to the module";

    // The module again, on a new pseudo-terminal under the same number: Connect opens it, the values are live.
    auto again = modemsim::ModemSim::Open();
    ASSERT_TRUE(again) << again.error().text;
    ::setenv(("CORV_PORT_COM" + std::to_string(kNmeaCom)).c_str(), (*again)->SlavePath().c_str(), 1);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen() && w.ConnectLabel() == "Disconnect"; }));
    EXPECT_FALSE(w.panel->DataStale());
    for (int id : values)
        EXPECT_TRUE(w.panel->FindWindow(id)->IsEnabled()) << id;
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
}

// How many descriptors of this process are open on the device.
int OpenOn(const std::string& device)
{
    int count = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == device)
            ++count;
    }
    return count;
}

// The target of the NMEA port's notices, which holds the port's monitor in its call with the next block of data
// until the test lets it go, as a call that does not return holds a thread: the monitor is stuck where it
// cannot see the port's close. The notices go on to the window's own target.
struct HoldingTarget : MessageTarget {
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    HoldingTarget(std::shared_ptr<Latch> latch, wxEvtHandler* window, std::function<LRESULT(const Message&)> handler)
        : latch(std::move(latch)), inner(window, std::move(handler))
    {
    }
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override
    {
        if (message.id == WM_PORT_RXDATA_SYNC) {
            std::unique_lock lock(latch->mutex);
            latch->entered = true;
            latch->changed.notify_all();
            latch->changed.wait(lock, [this] { return latch->released; });
        }
        inner.Post(std::move(message));
    }
    LRESULT Send(Message message) override { return inner.Send(std::move(message)); }
    std::shared_ptr<Latch> latch;
    WxMessageTarget inner;
};

// Disconnect while the NMEA port's monitor is held in a call: the button offers Connect at once, and after the
// close's limit the page says so once ("... System will close the monitor thread compulsively") and goes on.
// Once the monitor gets out, the port is freed: Connect opens it again.
TEST(GnssPageWindow, DisconnectWithAMonitorThatDoesNotEndIsToldAndTheWindowGoesOn)
{
    auto latch = std::make_shared<HoldingTarget::Latch>();
    GnssWindow w(1, {}, true, [latch](GnssPageServices& services) {
        services.makeTarget = [latch](wxEvtHandler* window, std::function<LRESULT(const Message&)> handler) {
            return std::make_unique<HoldingTarget>(latch, window, std::move(handler));
        };
    });
    ASSERT_NE(w.nmea, nullptr);
    const int openBefore = OpenOn(w.nmea->SlavePath());
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen() && w.ConnectLabel() == "Disconnect"; }));
    w.nmea->InjectRaw("no sentence\r\n");
    {
        std::unique_lock lock(latch->mutex);
        ASSERT_TRUE(latch->changed.wait_for(lock, 20s, [&] { return latch->entered; })) << "no data reached the page";
    }

    test::Click(w.connect);
    EXPECT_EQ(w.ConnectLabel(), "Connect") << "the button answers at once";
    ASSERT_TRUE(test::WaitUntil([&] { return test::OnUi([&] { return !w.messages.empty(); }); }, 20s));
    EXPECT_EQ(test::OnUi([&] { return w.messages; }),
              std::vector<std::string>{"Close Com Port Failure ! System will close the monitor thread compulsively"});
    EXPECT_FALSE(w.panel->PortOpen());
    // The page goes on: its views still change with the tabs.
    ClickTab(w.panel, 4);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->CurrentTab() == 4; }));

    EXPECT_GT(OpenOn(w.nmea->SlavePath()), openBefore) << "the port held by its monitor stays open";
    {
        std::lock_guard lock(latch->mutex);
        latch->released = true;
    }
    latch->changed.notify_all();
    ASSERT_TRUE(test::WaitUntil([&] { return OpenOn(w.nmea->SlavePath()) == openBefore; }, 20s))
        << "the port stays open once its monitor got out";
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen() && w.ConnectLabel() == "Disconnect"; }))
        << "the port was not freed: " << ::testing::PrintToString(test::OnUi([&] { return w.messages; }));
    ASSERT_EQ(LabelText(w.panel, CGnssPanel::IDC_LATITUDE), "---");
    FeedAtBaud(*w.nmea, EpochWith(3, 1), 115200);
    ASSERT_TRUE(test::WaitUntil([&] { return LabelText(w.panel, CGnssPanel::IDC_LATITUDE) != "---"; }));
    EXPECT_EQ(test::OnUi([&] { return w.messages.size(); }), 1u);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.panel->PortOpen(); }));
}

TEST(GnssPageWindow, NoByteLostAtFullLineRateWhileChartsRedraw)
{
    GnssWindow w;
    ASSERT_NE(w.nmea, nullptr);
    test::Click(w.connect);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
    ClickTab(w.panel, kTabSkyView);
    std::string stream;
    for (int i = 0; i < 4; ++i)
        stream += RecordedStream();
    for (int i = 0; i < 20; ++i)
        stream += EpochWith(25, i);
    // At full rate: the bytes are written as fast as the pty takes them.
    w.nmea->InjectRaw(stream);
    ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() >= stream.size(); }, 60s))
        << w.panel->ReceivedBytes() << " of " << stream.size();
    EXPECT_EQ(w.panel->ReceivedBytes(), stream.size()) << "lost bytes: none";
    const NmeaFramerStats& stats = w.panel->Nmea().Stats();
    const std::size_t sentences = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '$'));
    EXPECT_EQ(stats.sentences, GoodSentences(stream));
    EXPECT_EQ(stats.Dropped(), sentences - GoodSentences(stream));
    std::printf("lost bytes: %llu of %zu\n", static_cast<unsigned long long>(stream.size() - w.panel->ReceivedBytes()),
                stream.size());
}

TEST(GnssPageWindow, MapFollowsOnTheMapTabWithPointNumbersInAGermanLocale)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    MapStubs stubs;
    char pattern[] = "/tmp/corv_gnss_locale_XXXXXX";
    const fs::path locales = ::mkdtemp(pattern);
    (void)std::system(("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1").c_str());
    ::setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    const struct {
        int mapKind;
        int pane;
        const char* expected;
    } cases[] = {
        {1, 0, R"([["ggetposition","32.850000","117.335391"],["ggetposition","-32.845019","-117.335391"]])"},
        {0, 1, R"([["ggetposition","117.335391","32.850000"],["ggetposition","-117.335391","-32.845019"]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapKind);
        GnssWindow w(c.mapKind, stubs.folder);
        ASSERT_NE(w.nmea, nullptr);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->Pane(c.pane) != nullptr; }));
        wxWebView* pane = w.panel->Pane(c.pane);
        const auto script = [pane](const char* code) {
            wxLogNull quiet;
            wxString out;
            return pane->RunScript(code, &out) ? out.utf8_string() : std::string("<failed>");
        };
        ASSERT_TRUE(test::WaitUntil([&] { return script("typeof ggetposition") == "function"; }, 60s));
        EXPECT_EQ(w.panel->Pane(1 - c.pane)->GetCurrentURL().Find(".html"), wxNOT_FOUND)
            << "only the pane of the map kind is loaded";

        test::Click(w.connect);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->PortOpen(); }));
        // On the world map tab the HTML map does not follow.
        std::string rmc = test::Nmea("GPRMC,100000.00,A,3250.701134,N,11720.123454,E,0.1,0.0,130524,,,A");
        FeedAtBaud(*w.nmea, rmc, 115200);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() == rmc.size(); }));
        EXPECT_EQ(script("JSON.stringify(calls)"), "[]");

        ClickTab(w.panel, kTabMap);
        ASSERT_TRUE(test::WaitUntil([&] { return pane->IsShownOnScreen(); }));
        EXPECT_FALSE(w.panel->Pane(1 - c.pane)->IsShown());
        std::uint64_t sent = rmc.size();
        for (const char* body : {"GPRMC,100001.00,A,3251.000000,N,11720.123454,E,0.1,0.0,130524,,,A",
                                 "GPRMC,100002.00,A,3251.000000,N,11720.123454,E,0.1,0.0,130524,,,A",
                                 "GPRMC,100003.00,A,3250.701134,S,11720.123454,W,0.1,0.0,130524,,,A"}) {
            rmc = test::Nmea(body);
            sent += rmc.size();
            FeedAtBaud(*w.nmea, rmc, 115200);
            ASSERT_TRUE(test::WaitUntil([&] { return w.panel->ReceivedBytes() == sent; }));
        }
        // The fix taken on the world map tab made no call, and showing the Map tab alone makes none; a moved
        // fix does, the same fix again does not.
        ASSERT_TRUE(test::WaitUntil([&] { return script("calls.length") == "2"; }, 10s)) << script("JSON.stringify(calls)");
        EXPECT_EQ(script("JSON.stringify(calls)"), c.expected);
    }
    std::setlocale(LC_ALL, "C");
    fs::remove_all(locales);
}

// The pages as the program writes them, with service addresses that no connection reaches (as without a
// network): the Map tab shows why there is no map instead of a blank pane.
TEST(GnssPageWindow, MapTabSaysWhyWhenTheMapServiceDoesNotLoad)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    char pattern[] = "/tmp/corv_gnss_offline_XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    MapPageSettings settings;
    settings.googleScript = "https://127.0.0.1:9/maps/api/js";
    settings.googleStyle1 = settings.googleStyle2 = "https://127.0.0.1:9/style.css";
    settings.baiduScript = "https://127.0.0.1:9/api";
    std::ofstream(folder / "first.html", std::ios::binary) << MapPageHtml(kGoogleMapKind, settings);
    std::ofstream(folder / "second.html", std::ios::binary) << MapPageHtml(0, settings);
    for (const int mapKind : {kGoogleMapKind, 0}) {
        SCOPED_TRACE(mapKind);
        const int index = mapKind == kGoogleMapKind ? 0 : 1;
        GnssWindow w(mapKind, folder);
        ClickTab(w.panel, kTabMap);
        ASSERT_TRUE(test::WaitUntil([&] { return w.panel->Pane(index) && w.panel->Pane(index)->IsShownOnScreen(); }));
        wxWebView* pane = w.panel->Pane(index);
        const auto text = [pane] {
            wxLogNull quiet;
            wxString out;
            return pane->RunScript("document.body.textContent", &out) ? out.utf8_string() : std::string();
        };
        ASSERT_TRUE(test::WaitUntil([&] { return text().find(kMapUnavailableText) != std::string::npos; }, 60s))
            << text();
        EXPECT_NE(text().find(mapKind == kGoogleMapKind ? settings.googleScript : settings.baiduScript),
                  std::string::npos);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace corv
