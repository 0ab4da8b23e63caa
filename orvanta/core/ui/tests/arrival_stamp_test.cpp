// Received lines carry the time their bytes came from the port. The data view's own clock is set years ahead
// here: a received line stamped with it would show that it was stamped when the view got round to it, not when
// it arrived; a text the program itself shows keeps the view's clock.
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/clock.h"
#include "platform/wx/wx_message_target.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace std::chrono;

namespace corv {
namespace {

constexpr int kPortNr = 9;

template <class Pred>
bool PumpUntil(Pred done, milliseconds timeout = 10000ms)
{
    const auto deadline = steady_clock::now() + timeout;
    while (!done()) {
        if (steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    return true;
}

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

TEST(ReceivedLineStamps, AreTakenWhenTheBytesArriveNotWhenTheyAreShown)
{
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim) << sim.error().text;
    ::setenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str(), (*sim)->SlavePath().c_str(), 1);

    FakeClock viewClock;
    viewClock.SetWall(sys_days{year{2030} / 1 / 2} + 3h + 4min + 5s);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "data view", wxPoint(0, 0), wxSize(640, 480));
    auto* view = new CTestView2(frame, wxID_ANY, viewClock);
    DataViewSettings settings = view->Settings();
    settings.showtime = 1;
    view->SetSettings(settings);
    frame->Show();

    PageHostPortDeps deps;
    deps.makeOwner = [view](std::function<LRESULT(const Message&)> handler) -> std::unique_ptr<MessageTarget> {
        return std::make_unique<WxMessageTarget>(view, std::move(handler));
    };
    deps.receive.display = [view](int kind, std::string_view text) { view->DisplayText(kind, text); };
    {
        PageHostPort port(std::move(deps));
        ASSERT_EQ(port.OpenCommport(kPortNr, 115200, 8, 1, 0, 0, 2048), 1);
        (*sim)->InjectUrc("RING");
        ASSERT_TRUE(PumpUntil([view] { return view->Model().Text().find("RING") != std::string::npos; }));
        view->DisplayText(DISPLAY_SENT, "ATA\r\n");
        ASSERT_TRUE(PumpUntil([view] { return view->Model().Text().find("ATA") != std::string::npos; }));
        const std::string shown = view->Model().Text();
        // "\r\n[yyyy-..._R:] RING\r\n": the stamp after the first line break, in this year, not the view's.
        char received[16];
        std::snprintf(received, sizeof received, "[%04d-", ThisYear());
        const std::size_t ring = shown.find("RING");
        const std::size_t stamp = shown.rfind('[', ring);
        ASSERT_NE(stamp, std::string::npos) << shown;
        EXPECT_EQ(shown.compare(stamp, std::strlen(received), received), 0) << shown;
        EXPECT_EQ(shown.compare(ring - 5, 5, "_R:] "), 0) << shown;
        EXPECT_NE(shown.find("[2030-01-02 03:04:05:000_S:] ATA"), std::string::npos) << shown;
        port.CloseCommport();
    }
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str());
    frame->Destroy();
    wxTheApp->Yield(true);
}

}  // namespace
}  // namespace corv
