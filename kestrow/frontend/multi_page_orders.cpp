// The work-order check against the factory database, up to the firmware the order names.
#include "kestrow/frontend/multi_page_orders.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_fetch.h"
#include "kestrow/frontend/multi_page_firmware.h"
#include "kestrow/frontend/multi_page_fixtures.h"
#include "kestrow/frontend/multi_page_robot.h"
#include "kestrow/frontend/multi_page_settings.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

// Carries a load from the settings through the work order to firmware in the channels. The
// settings are read again, fixture mode configures its unit, and with the database in use the
// order is read off the UI thread and decides whether loading goes on. ContinueLoad then sets the
// expected firmware and may start a fetch, and FinishLoad loads. Slow steps return early and go on
// in a continuation, so m_bChecking stays set across them and a second call does nothing
// meanwhile. FinishLoad or CheckFailed clears it; a path that reached neither would block later
// loads.
void MultiOrders::CheckWorkOrderAndLoadFw()
{
    if (m_bChecking)
        return;
    m_bChecking = true;
    try {
        m_page.display.labels[IDC_MULTI_LABEL_MO].clear();
        m_page.display.labels[IDC_MULTI_LABEL_OC].clear();
        m_page.display.labels[IDC_MULTI_LABEL_FW].clear();
        // Means here that loading may go on: OrderRead lowers it when the order cannot be read or
        // is refused, and without the database it stays true up to FinishLoad.
        m_page.m_bLoaded = true;
        m_channels.SetChannelUiState(UI_ALL_OFF, -1);

        m_channels.LoadSettings();
        m_page.m_config.m_strIniPath = m_page.m_strConfigIni;
        m_settings.LoadServerParams();
        m_page.m_config.LoadSettings();

        m_page.Show(IDC_MULTI_LOG, m_page.m_config.m_nShowAutoLog == 1);
        m_page.display.log.clear();
        // Taken after the reload above, so a mode just changed in the settings counts for this
        // check.
        const int mode = m_page.m_config.m_nOpMode;
        if (mode == OP_MANUAL)
            m_page.OnAppendLog("人工操作", true);
        else if (mode == OP_ROBOT_GEN1 || mode == OP_ROBOT_GEN2)
            m_page.OnAppendLog(Format_Text("三轴机器人自动操作, COM:%d, BR:%u;", m_robot.m_comRobot.comPort, m_robot.m_comRobot.baudRate), true);
        else if (mode == OP_SEMI_FIXTURE)
            m_page.OnAppendLog(Format_Text("人工 + 半自动夹具操作, COM:%d, BR:%u;", m_fixtures.m_comPlc.comPort, m_fixtures.m_comPlc.baudRate), true);

        if (mode == OP_SEMI_FIXTURE) {
            // The unit's replies take seconds: configured off the UI thread.
            auto work = [this] { m_fixtures.ConfigPlc(); };
            auto then = [this] { CheckOrder(); };
            m_page.OffUi(work, then);
            return;
        }
        CheckOrder();
    } catch (const std::exception& e) {
        CheckFailed(e);
    }
}

void MultiOrders::CheckFailed(const std::exception& e)
{
    m_page.ShowFailure(e.what());
    m_channels.SetChannelUiState(UI_LOAD_FAILED, -1);
    m_bChecking = false;
}

// Has its own try because in fixture mode it runs as a continuation, after CheckWorkOrderAndLoadFw
// and its handler have been left.
void MultiOrders::CheckOrder()
{
    try {
        const int mode = m_page.m_config.m_nOpMode;
        if (mode >= 0 && m_page.m_config.m_nConnSqlServer == 1) {
            m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接中......";
            m_page.display.labels[IDC_MULTI_LABEL_MO] = m_page.m_config.m_strMoName;
            const std::string mo = m_page.m_config.m_strMoName;
            auto db = m_page.database;
            // Both closures outlive this call, so the order and the outcome live in shared
            // pointers. The work closure holds copies and leaves the page alone; a null database
            // leaves the outcome false, which OrderRead takes as a failed read.
            auto order = std::make_shared<WorkOrder>();
            auto ok = std::make_shared<bool>(false);
            auto work = [db, mo, order, ok] { *ok = db && db->FindMo(mo, order.get()); };
            auto then = [this, order, ok] { OrderRead(*ok, *order); };
            m_page.OffUi(work, then);
            return;
        }
        ContinueLoad();
    } catch (const std::exception& e) {
        CheckFailed(e);
    }
}

void MultiOrders::OrderRead(bool ok, const WorkOrder& order)
{
    if (!ok) {
        // The previous order is dropped so that its data cannot be taken for this one's.
        m_order = WorkOrder{};
        m_page.OnAppendLog(Format_Text("FAIL, 读取工单 %s 失败!", m_page.m_config.m_strMoName.c_str()), true);
        m_page.display.messageColor = kColorFail;
        m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接失败";
        m_page.display.rows.clear();
        m_page.m_bLoaded = false;
        ContinueLoad();
        return;
    }
    m_order = order;
    m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接成功";
    const std::string sw = order.Item(MO_ITEM_SW);
    if (m_page.m_config.m_nShowAutoLog == 1) {
        m_page.OnAppendLog("工单号: " + order.Item(MO_ITEM_MO), true);
        m_page.display.labels[IDC_MULTI_LABEL_OC] = order.Item(MO_ITEM_OC);
        m_page.OnAppendLog("软件版本: " + sw, true);
        m_page.display.labels[IDC_MULTI_LABEL_FW] = CutSwVersion(sw);
    }
    const OrderDecision decision = DecideWorkOrder(order, m_settings.m_strExemptModel);
    for (const std::string& line : decision.log)
        m_page.OnAppendLog(line, true);
    if (!decision.message.empty())
        m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = decision.message;
    if (decision.red)
        m_page.display.messageColor = kColorFail;
    m_page.m_bLoaded = decision.load;
    ContinueLoad();
}

void MultiOrders::ContinueLoad()
{
    if (m_page.m_bLoaded && m_page.m_config.m_nConnSqlServer == 1) {
        m_page.display.labels[IDC_MULTI_LABEL_MO] = m_page.m_config.m_strMoName;
        m_strOc = m_order.Item(MO_ITEM_OC);
        m_page.display.labels[IDC_MULTI_LABEL_OC] = m_strOc;
        const std::string sw = CutSwVersion(m_order.Item(MO_ITEM_SW));
        m_page.display.labels[IDC_MULTI_LABEL_FW] = sw;
        // find reports position 0 for an empty text, so without the first test an unset test
        // server would match every database server. With the test server "LAB", a database server
        // "LAB-2" matches, and the test firmware name, unless empty, replaces the order's version.
        const bool testServer = !m_settings.m_strTestServer.empty() && m_settings.m_strDbServer.find(m_settings.m_strTestServer) != std::string::npos;
        m_strExpectedFw = testServer && !m_settings.m_strTestFirmwareName.empty() ? m_settings.m_strTestFirmwareName : sw;
        if (m_settings.m_nAutoDlFlag == 1 && m_fetch.fetcher) {
            FetchInputs inputs;
            inputs.mo = m_page.m_config.m_strMoName;
            const std::string factory = Upper(m_order.Item(MO_ITEM_FACTORY));
            // Only the first letter of the factory, in capitals, goes on, as N for "north"; an
            // empty factory gives 0.
            inputs.site = factory.empty() ? 0 : factory[0];
            inputs.oc = m_strOc;
            inputs.expectedFw = m_strExpectedFw;
            inputs.dbServer = m_settings.m_strDbServer;
            inputs.workDir = m_page.m_strToolDir;
            // The return below skips FinishLoad, so m_bChecking stays set while the fetch is
            // awaited.
            m_fetch.Start(inputs);
            return;
        }
    }
    FinishLoad();
}

void MultiOrders::FinishLoad()
{
    try {
        if (m_page.m_bLoaded) {
            const bool ok = m_firmware.LoadFirmware(m_strExpectedFw);
            m_page.m_bLoaded = ok;
            m_channels.SetChannelUiState(ok ? UI_LOADED : UI_LOAD_FAILED, -1);
        } else {
            m_channels.SetChannelUiState(UI_LOAD_FAILED, -1);
        }
    } catch (const std::exception& e) {
        m_page.ShowFailure(e.what());
        m_page.m_bLoaded = false;
        m_channels.SetChannelUiState(UI_LOAD_FAILED, -1);
    }
    m_channels.RefillComCombos(0);
    // The channels fall back to CH_NO_FW whether the load succeeded or not, so
    // ApplyChannelSettings starts from that one state. m_bChecking is released last, when the page
    // is complete again.
    for (auto& state : m_page.m_nChannelState)
        state = CH_NO_FW;
    m_channels.ApplyChannelSettings(0);
    m_bChecking = false;
}

}  // namespace corv::kestrow
