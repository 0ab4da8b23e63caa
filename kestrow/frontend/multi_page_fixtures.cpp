// The fixtures of the semi-automatic line: the PLC control unit, its loop and its reports.
#include "kestrow/frontend/multi_page_fixtures.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_code_reader.h"
#include "kestrow/frontend/plc_unit.h"

namespace corv::kestrow {

// Runs the line's fixtures through a PLC unit on one shared port. ConfigPlc resets the unit;
// Do_Detect_PLC_Semi_Fixture then asks for modules and passes the unit's reports to
// HandlePlcReport, which moves each fixture's state on. When a loaded module is ready to be read,
// OnScanResult checks it, starts its channel, closes the fixture and sets m_bFixtureOpenOnFinish.
// The loop opens a fixture with that flag once its channel has passed or failed, and the report
// that it is open clears the flag for the next module.
void MultiFixtures::OnScanResult(int n)
{
    if (!m_codes.CheckModule(n))
        return;
    if (n <= 4)
        m_channels.Start(n);
    // On MTK and Intel the fixture closes only after this delay, with the channel already started;
    // on the other platforms it closes at once.
    if (m_channels.m_nPlatform == FW_PLATFORM_MTK || m_channels.m_nPlatform == FW_PLATFORM_INTEL)
        std::this_thread::sleep_for(m_fixtureCloseDelay);
    CloseFixture(n);
    m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)] = 1;
}

// Uses a short-lived unit object over the shared port and relies on the loop having opened it.
// Report 6 is the one logged for a good close command, and 8 for the 0x07 of OpenFixture.
void MultiFixtures::CloseFixture(int n)
{
    CPlcUnit plc(m_comPlc);
    m_page.AutoLog(Format_Text("%d号夹具, 合上, %s", n, plc.Send(n, 0x05).c_str()));
}

void MultiFixtures::OpenFixture(int n)
{
    CPlcUnit plc(m_comPlc);
    m_page.AutoLog(Format_Text("%d号夹具, 打开, %s", n, plc.Send(n, 0x07).c_str()));
}

void MultiFixtures::RequestFixtureLoad(int n)
{
    CPlcUnit(m_comPlc).Send(n, 0x11);
}

// Each command is followed by a wait for its answer: 0x03 expects 0x04 and 0x22 expects 0x23, both
// from the unit itself. A missing or different answer does not stop the sequence, and the port is
// closed again at the end.
void MultiFixtures::ConfigPlc()
{
    CPlcUnit plc(m_comPlc);
    plc.replyLimit = m_plcReplyLimit;
    plc.log = [this](const std::string& text) { m_page.AutoLog(text); };
    plc.plainLog = [this](const std::string& text) { m_page.PlainLog(text); };
    if (!plc.Open())
        return;
    m_page.PlainLog("夹具集体复位");
    plc.Send(kPlcUnit, 0x03);
    int fixture = 0, response = 0;
    if (!plc.ReadReply(&fixture, &response))
        m_page.PlainLog("控制单元配置无应答");
    else if (fixture == kPlcUnit && response == 0x04)
        m_page.PlainLog("控制单元配置完成");
    plc.Send(kPlcUnit, 0x22);
    // Only the unit's own answer tells the debug mode; no answer tells nothing.
    if (plc.ReadReply(&fixture, &response) && fixture == kPlcUnit && response == 0x23)
        m_page.PlainLog("调试模式");
    plc.Close();
}

// Returns true only when stopped through m_bAutoStop; a port that fails, an unanswered scan mode
// command or a fixture that does not open gives false. All exits go through end, which closes the
// port.
bool MultiFixtures::Do_Detect_PLC_Semi_Fixture()
{
    using Clock = std::chrono::steady_clock;
    CPlcUnit plc(m_comPlc);
    plc.replyLimit = m_plcReplyLimit;
    plc.log = [this](const std::string& text) { m_page.AutoLog(text); };
    plc.plainLog = [this](const std::string& text) { m_page.PlainLog(text); };
    auto end = [&](bool ok) {
        if (ok)
            m_page.PlainLog("自动测试停止");
        plc.Close();
        m_page.AutoLog("控制单元监控关闭");
        return ok;
    };
    if (!plc.Open()) {
        m_page.AutoLog("FAIL, 控制单元监控口打开失败!");
        return end(false);
    }
    m_page.AutoLog("控制单元监控打开");
    for (auto& flag : m_bFixtureOpenOnFinish)
        flag = 0;
    // Five entries let fixtures 1 to 4 index directly; entry 0 stays unused. The channel states
    // count from 0, hence the n - 1 there.
    std::array<bool, 5> openSent{};
    std::array<Clock::time_point, 5> openTime{};
    std::array<std::size_t, 5> resendsDone{};
    plc.Clear();
    plc.Send(kPlcUnit, 0x20);
    int fixture = 0, response = 0;
    if (!plc.ReadReply(&fixture, &response)) {
        m_page.PlainLog("ERROR, 读码器扫描模式启动失败!");
        return end(false);
    }
    if (fixture != kPlcUnit || response != 0x21) {
        m_page.PlainLog("ERROR, 读码器扫描模式响应失败!");
        return end(false);
    }
    m_page.PlainLog("读码器扫描模式开始");
    for (int n = 1; n <= 4 && !m_page.m_bAutoStop; ++n) {
        if (m_page.m_nChannelState[static_cast<std::size_t>(n - 1)].load() > CH_NO_PORT) {
            RequestFixtureLoad(n);
            std::this_thread::sleep_for(m_plcLoadPause);
        }
    }
    while (!m_page.m_bAutoStop) {
        std::string lost;
        // Takes all waiting frames before looking at the fixtures, so the openings below act on
        // the latest reports.
        while (plc.TakeFrame(&fixture, &response, &lost)) {
            if (m_page.m_bAutoStop) {
                m_page.PlainLog("自动测试终止");
                break;
            }
            // A report for a number outside 1 to 4, or for a channel not yet at CH_READY, is
            // dropped; HandlePlcReport relies on this range for its indexes.
            if (fixture >= 1 && fixture <= 4 &&
                m_page.m_nChannelState[static_cast<std::size_t>(fixture - 1)].load() >= CH_READY)
                HandlePlcReport(fixture, response);
        }
        if (!lost.empty()) {
            // The unit's port went during the watch: no report can come any more.
            m_page.PlainLog("ERROR, Do_Detect_PLC_Semi_Fixture, Rep_Byte = 0, Fail! " + lost);
            return end(false);
        }
        for (int n = 1; n <= 4 && !m_page.m_bAutoStop; ++n) {
            const int state = m_page.m_nChannelState[static_cast<std::size_t>(n - 1)].load();
            if ((state != CH_PASS && state != CH_FAIL) || !m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)])
                continue;
            const auto k = static_cast<std::size_t>(n);
            if (!openSent[k]) {
                OpenFixture(n);
                openSent[k] = true;
                openTime[k] = Clock::now();
                resendsDone[k] = 0;
                continue;
            }
            // Measured from the first open command; resends do not restart it. With resends at 3,
            // 5 and 7 s and the limit at 9 s, a look at 7.5 s with one resend done sends the
            // second, the next look sends the third, and only a later one past 9 s gives up.
            const auto since = Clock::now() - openTime[k];
            // Each resend once, when its moment has come; the fixture is given up after the last one.
            const bool resendDue = resendsDone[k] < m_fixtureResends.size() && since >= m_fixtureResends[resendsDone[k]];
            if (!resendDue && since >= m_fixtureGiveUp) {
                m_page.PlainLog(Format_Text("ERROR, 夹具%d号, 归位失败!", n));
                return end(false);
            }
            if (resendDue) {
                ++resendsDone[k];
                plc.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!plc.Open()) {
                    m_page.AutoLog(Format_Text("FAIL, 通道%d, 控制单元监控口重新打开失败!", n));
                    return end(false);
                }
                OpenFixture(n);
            }
        }
        // The exchange reads and clears the mark in one step, so a report arriving in between is
        // not lost. Without the reset of openSent, the next module's fixture would count as
        // already opened.
        if (m_fixtureOpenedSeen.exchange(false)) {
            for (int n = 1; n <= 4; ++n)
                if (!m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)])
                    openSent[static_cast<std::size_t>(n)] = false;
        }
        m_page.PauseUnlessStopped(m_plcLoopPause);
    }
    return end(true);
}

void MultiFixtures::HandlePlcReport(int n, int response)
{
    const auto k = static_cast<std::size_t>(n - 1);
    switch (response) {
    case 6: m_page.AutoLog(Format_Text("夹具 %d 号闭合指令OK", n)); break;
    case 8: m_page.AutoLog(Format_Text("夹具 %d 号打开指令OK", n)); break;
    case 10: m_page.AutoLog(Format_Text("夹具 %d 号测试Pass OK", n)); break;
    case 12: m_page.AutoLog(Format_Text("夹具 %d 号测试Fail OK", n)); break;
    case 18:
        // The closure holds n and k by reference, so Ui has to run it before this method returns.
        m_page.Ui([&] {
            m_channels.OnResultColor(n, 0);
            m_channels.OnStatusText(n, "请加载模块");
            m_nFixtureState[static_cast<std::size_t>(n)] = 4;
            m_page.m_nChannelState[k] = CH_READY;
        });
        break;
    case 19:
        m_page.Ui([&] {
            m_channels.OnStatusText(n, "已加载模块");
            m_nFixtureState[static_cast<std::size_t>(n)] = 5;
            m_page.m_nChannelState[k] = CH_MODULE_LOADED;
        });
        break;
    case 20: m_nFixtureState[static_cast<std::size_t>(n)] = 7; break;
    case 21:
        m_page.PlainLog(Format_Text("夹具%d, 夹具打开", n));
        m_bFixtureOpenOnFinish[static_cast<std::size_t>(n)] = 0;
        m_fixtureOpenedSeen = true;
        m_nFixtureState[static_cast<std::size_t>(n)] = 8;
        break;
    case 22: m_page.AutoLog(Format_Text("ERROR, 夹具%d号报错!", n)); break;
    // Accepted only in state 5, set by report 19. Moving to 6 before the scan makes a repeated
    // report 30 do nothing until another module is loaded.
    case 30: {
        if (m_nFixtureState[static_cast<std::size_t>(n)] != 5)
            break;
        m_page.Ui([&] { m_channels.OnStatusText(n, "扫描模块条码"); });
        m_nFixtureState[static_cast<std::size_t>(n)] = 6;
        if (m_page.m_nChannelState[k].load() == CH_MODULE_LOADED)
            OnScanResult(n);  // on this thread: the reader and the database do not hold up the window
        break;
    }
    default: m_page.AutoLog(Format_Text("通道=0x%02X, 响应=%d;", n, response)); break;
    }
}

}  // namespace corv::kestrow
