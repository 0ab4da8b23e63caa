// The work-order check against the factory database, up to the firmware the order names.
#include "kestrow/frontend/multi_page_logic.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

void CMultiPageLogic::CheckWorkOrderAndLoadFw()
{
    if (m_bChecking)
        return;
    m_bChecking = true;
    try {
        display.labels[IDC_MULTI_LABEL_MO].clear();
        display.labels[IDC_MULTI_LABEL_OC].clear();
        display.labels[IDC_MULTI_LABEL_FW].clear();
        m_bLoaded = true;
        SetChannelUiState(UI_ALL_OFF, -1);

        LoadMultiIni();
        m_config.m_strIniPath = m_strConfigIni;
        LoadServerParams();
        m_config.LoadSettings();

        Show(IDC_MULTI_LOG, m_config.m_nShowAutoLog == 1);
        display.log.clear();
        const int mode = m_config.m_nOpMode;
        if (mode == OP_MANUAL)
            OnAppendLog("人工操作", true);
        else if (mode == OP_ROBOT_GEN1 || mode == OP_ROBOT_GEN2)
            OnAppendLog(Format_Text("三轴机器人自动操作, COM:%d, BR:%u;", m_comRobot.comPort, m_comRobot.baudRate), true);
        else if (mode == OP_SEMI_FIXTURE)
            OnAppendLog(Format_Text("人工 + 半自动夹具操作, COM:%d, BR:%u;", m_comPlc.comPort, m_comPlc.baudRate), true);

        if (mode == OP_SEMI_FIXTURE) {
            // The unit's replies take seconds: configured off the UI thread.
            auto work = [this] { ConfigPlc(); };
            auto then = [this] { CheckOrder(); };
            OffUi(work, then);
            return;
        }
        CheckOrder();
    } catch (const std::exception& e) {
        CheckFailed(e);
    }
}

void CMultiPageLogic::OffUi(const std::function<void()>& work, const std::function<void()>& then)
{
    if (background) {
        background(work, then);
    } else {
        work();
        then();
    }
}

void CMultiPageLogic::CheckFailed(const std::exception& e)
{
    std::fprintf(stderr, "Kestrow: work-order check: %s\n", e.what());
    SetChannelUiState(UI_LOAD_FAILED, -1);
    m_bChecking = false;
}

void CMultiPageLogic::CheckOrder()
{
    try {
        const int mode = m_config.m_nOpMode;
        if (mode >= 0 && m_config.m_nConnSqlServer == 1) {
            display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接中......";
            display.labels[IDC_MULTI_LABEL_MO] = m_config.m_strMoName;
            const std::string mo = m_config.m_strMoName;
            auto db = database;
            auto order = std::make_shared<WorkOrder>();
            auto ok = std::make_shared<bool>(false);
            auto work = [db, mo, order, ok] { *ok = db && db->FindMo(mo, order.get()); };
            auto then = [this, order, ok] { OrderRead(*ok, *order); };
            OffUi(work, then);
            return;
        }
        ContinueLoad();
    } catch (const std::exception& e) {
        CheckFailed(e);
    }
}

void CMultiPageLogic::OrderRead(bool ok, const WorkOrder& order)
{
    if (!ok) {
        m_order = WorkOrder{};
        OnAppendLog(Format_Text("FAIL, 读取工单 %s 失败!", m_config.m_strMoName.c_str()), true);
        display.messageColor = kColorFail;
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接失败";
        display.rows.clear();
        m_bLoaded = false;
        ContinueLoad();
        return;
    }
    m_order = order;
    display.labels[IDC_MULTI_LABEL_MESSAGE] = "数据库连接成功";
    const std::string sw = order.Item(MO_ITEM_SW);
    if (m_config.m_nShowAutoLog == 1) {
        OnAppendLog("工单号: " + order.Item(MO_ITEM_MO), true);
        display.labels[IDC_MULTI_LABEL_OC] = order.Item(MO_ITEM_OC);
        OnAppendLog("软件版本: " + sw, true);
        display.labels[IDC_MULTI_LABEL_FW] = CutSwVersion(sw);
    }
    const OrderDecision decision = DecideWorkOrder(order, m_strExemptModel);
    for (const std::string& line : decision.log)
        OnAppendLog(line, true);
    if (!decision.message.empty())
        display.labels[IDC_MULTI_LABEL_MESSAGE] = decision.message;
    if (decision.red)
        display.messageColor = kColorFail;
    m_bLoaded = decision.load;
    ContinueLoad();
}

void CMultiPageLogic::ContinueLoad()
{
    if (m_bLoaded && m_config.m_nConnSqlServer == 1) {
        display.labels[IDC_MULTI_LABEL_MO] = m_config.m_strMoName;
        m_strOc = m_order.Item(MO_ITEM_OC);
        display.labels[IDC_MULTI_LABEL_OC] = m_strOc;
        const std::string sw = CutSwVersion(m_order.Item(MO_ITEM_SW));
        display.labels[IDC_MULTI_LABEL_FW] = sw;
        const bool testServer = !m_strTestServer.empty() && m_strDbServer.find(m_strTestServer) != std::string::npos;
        m_strExpectedFw = testServer && !m_strTestFirmwareName.empty() ? m_strTestFirmwareName : sw;
        if (m_nAutoDlFlag == 1 && fetcher) {
            FetchInputs inputs;
            inputs.mo = m_config.m_strMoName;
            const std::string factory = Upper(m_order.Item(MO_ITEM_FACTORY));
            inputs.site = factory.empty() ? 0 : factory[0];
            inputs.oc = m_strOc;
            inputs.expectedFw = m_strExpectedFw;
            inputs.dbServer = m_strDbServer;
            inputs.workDir = m_strToolDir;
            m_nFetchState = 0;
            const unsigned generation = m_fetch.Begin(now());
            display.labels[IDC_MULTI_LABEL_MESSAGE] = "Firmware下载和校验中......";
            auto cancel = m_fetch.cancel;
            auto status = m_fetch.status;
            auto statusMutex = m_fetch.statusMutex;
            auto fetch = fetcher;
            auto state = std::make_shared<int>(0);
            auto path = std::make_shared<std::string>();
            auto work = [=] {
                *state = fetch(inputs, path.get(),
                               [status, statusMutex](const std::string& text) {
                                   std::lock_guard lock(*statusMutex);
                                   *status = text;
                               },
                               *cancel);
            };
            auto then = [this, state, path, generation] { FetchEnded(*state, *path, generation); };
            OffUi(work, then);
            return;
        }
    }
    FinishLoad();
}

void CMultiPageLogic::FinishLoad()
{
    try {
        if (m_bLoaded) {
            const bool ok = LoadFirmware();
            m_bLoaded = ok;
            SetChannelUiState(ok ? UI_LOADED : UI_LOAD_FAILED, -1);
        } else {
            SetChannelUiState(UI_LOAD_FAILED, -1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrow: firmware load: %s\n", e.what());
        m_bLoaded = false;
        SetChannelUiState(UI_LOAD_FAILED, -1);
    }
    RefillComCombos(0);
    for (auto& state : m_nChannelState)
        state = CH_NO_FW;
    ApplyChannelSettings(0);
    m_bChecking = false;
}

}  // namespace corv::kestrow
