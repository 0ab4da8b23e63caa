// The wait for the order's firmware fetched from the factory's FTP server.
#include "kestrow/frontend/multi_page_fetch.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/ftp_fetch.h"
#include "kestrow/frontend/multi_page_orders.h"
#include "kestrow/frontend/multi_page_settings.h"

namespace corv::kestrow {

// Runs a firmware fetch off the UI thread while the page shows a countdown. Start opens a wait and
// hands the work to OffUi; Tick then counts the time, and Ended takes the result. Whichever comes
// first, the result or the time limit, clears the active flag and calls FinishLoad, so a wait
// finishes the load at most once. The worker and the page share the cancel flag and the progress
// text, the text under a mutex.
MultiFetch::MultiFetch(MultiPageContext& page, MultiSettings& settings, MultiOrders& orders)
    : m_page(page), m_settings(settings), m_orders(orders)
{
    // The fetch of the factory line: the FTP logins from the secrets file, the product catalogue beside
    // the tool ("Orbex.ini").
    fetcher = [this](const FetchInputs& inputs, std::string* path, const std::function<void(const std::string&)>& status,
                     const std::atomic<bool>& cancel) {
        FtpFetchSettings settings;
        settings.workDir = inputs.workDir;
        settings.dbServer = inputs.dbServer;
        ReadFtpLogins(&settings);
        auto catalog = MakeIniProductCatalog(inputs.workDir + "/Orbex.ini");
        auto log = [this](const std::string& text) { m_page.PlainLog(text); };
        return FtpFetchFirmware(inputs, settings, *catalog, path, status, log, cancel);
    };
}

void MultiFetch::Start(const FetchInputs& inputs)
{
    m_oc = inputs.oc;
    m_nFetchState = 0;
    // Begin makes a new cancel flag, text and mutex, so it has to run before they are copied
    // below; copied earlier, they would be those of the previous wait.
    const unsigned generation = m_fetch.Begin(m_page.now());
    m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "Firmware下载和校验中......";
    auto cancel = m_fetch.cancel;
    auto status = m_fetch.status;
    auto statusMutex = m_fetch.statusMutex;
    auto fetch = fetcher;
    // Shared by both closures: the work fills state and path, and the follow-up reads them after
    // it.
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
    auto then = [this, state, path, generation] { Ended(*state, *path, generation); };
    m_page.OffUi(work, then);
}

// Replaces the shared objects instead of resetting them: a fetch already given up keeps its own
// flag, still true, through its copies, so a new wait cannot revive it.
unsigned MultiFetch::FetchWait::Begin(std::time_t when)
{
    active = true;
    start = when;
    shown = 0;
    cancel = std::make_shared<std::atomic<bool>>(false);
    status = std::make_shared<std::string>();
    statusMutex = std::make_shared<std::mutex>();
    return ++generation;
}

bool MultiFetch::Tick()
{
    if (!m_fetch.active)
        return false;
    // Taken from the clock, not from a count of ticks, so late ticks do not stretch the limit.
    const int elapsed = static_cast<int>(m_page.now() - m_fetch.start);
    if (elapsed >= kFetchLimitSeconds) {
        // The fetch is given up: it is told to stop, and whatever it reports later is ignored.
        m_fetch.cancel->store(true);
        ++m_fetch.generation;
        m_fetch.active = false;
        m_page.display.messageColor = kColorFail;
        m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,Firmware下载和校验超时!";
        m_orders.FinishLoad();
        return false;
    }
    // The labels change once per new second. Both values start at 0, so the text set by Start
    // stands through the first second; after that the fetch's last progress text replaces it, even
    // when still empty.
    if (elapsed != m_fetch.shown) {
        m_fetch.shown = elapsed;
        m_page.display.labels[IDC_MULTI_LABEL_COUNTDOWN] =
            Format_Text("FTP DL %d秒...最多还剩%d秒", elapsed, kFetchLimitSeconds - elapsed);
        std::lock_guard lock(*m_fetch.statusMutex);
        m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = *m_fetch.status;
    }
    return true;
}

void MultiFetch::Ended(int state, const std::string& path, unsigned generation)
{
    // If a wait began as generation 5 and Tick gave it up, the counter stands at 6 and the report
    // carrying 5 stops here.
    if (generation != m_fetch.generation || !m_fetch.active)
        return;
    m_fetch.active = false;
    // A failed fetch leaves the former firmware path in place.
    if (state == 1)
        m_settings.m_strFirmwarePath = path;
    m_nFetchState = state;
    ShowState(state, m_oc);
    m_orders.FinishLoad();
}

void MultiFetch::ShowState(int state, const std::string& oc)
{
    static const std::map<int, const char*> kTexts = {
        {1, "PASS,下载Firmware和校验Firmware成功"},
        {2, "FAIL,OC NOT SUPPORT"},
        {4, "FAIL,读取PF_And_BB_Chip 失败"},
        {5, "FAIL,MD5 File Dir Fail"},
        {6, "FAIL,Download Link Fail"},
        {7, "FAIL,MD5 File Open Fail"},
        {8, "FAIL,Firmware MD5 HASH NULL"},
        {9, "FAIL,Firmware MD5 Check Fail"},
        {10, "FAIL,Firmware File Can't Find in FTP"},
        {11, "FAIL,Firmware MD5 File Can't Find in FTP"},
        {kFetchPackageError, "FAIL,Firmware Package Error"},
        {kFetchNoPlatform, "没找到对应的平台,请检查工单号!"},
        {kFetchConnectFailed, "FAIL,FTP Connect Fail"},
        {kFetchNoServer, "FAIL,FTP Server Not Set"},
        {kFetchDownloadBroken, "FAIL,FTP Download Broken"},
    };
    if (state == 3) {
        m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,识别获取" + oc + " 机型数据失败!";
        m_page.display.messageColor = kColorFail;
        return;
    }
    // A state without an entry, such as 0, leaves the message and its colour as they are.
    auto it = kTexts.find(state);
    if (it == kTexts.end())
        return;
    m_page.display.labels[IDC_MULTI_LABEL_MESSAGE] = it->second;
    m_page.display.messageColor = state == 1 ? kColorPass : kColorFail;
}

}  // namespace corv::kestrow
