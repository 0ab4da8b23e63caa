// The wait for the order's firmware fetched from the factory's FTP server.
#include "kestrow/frontend/multi_page_logic.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/ftp_fetch.h"

namespace corv::kestrow {

unsigned CMultiPageLogic::FetchWait::Begin(std::time_t when)
{
    active = true;
    start = when;
    shown = 0;
    cancel = std::make_shared<std::atomic<bool>>(false);
    status = std::make_shared<std::string>();
    statusMutex = std::make_shared<std::mutex>();
    return ++generation;
}

bool CMultiPageLogic::FetchTick()
{
    if (!m_fetch.active)
        return false;
    const int elapsed = static_cast<int>(now() - m_fetch.start);
    if (elapsed >= kFetchLimitSeconds) {
        // The fetch is given up: it is told to stop, and whatever it reports later is ignored.
        m_fetch.cancel->store(true);
        ++m_fetch.generation;
        m_fetch.active = false;
        display.messageColor = kColorFail;
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,Firmware下载和校验超时!";
        FinishLoad();
        return false;
    }
    if (elapsed != m_fetch.shown) {
        m_fetch.shown = elapsed;
        display.labels[IDC_MULTI_LABEL_COUNTDOWN] =
            Format_Text("FTP DL %d秒...最多还剩%d秒", elapsed, kFetchLimitSeconds - elapsed);
        std::lock_guard lock(*m_fetch.statusMutex);
        display.labels[IDC_MULTI_LABEL_MESSAGE] = *m_fetch.status;
    }
    return true;
}

void CMultiPageLogic::FetchEnded(int state, const std::string& path, unsigned generation)
{
    if (generation != m_fetch.generation || !m_fetch.active)
        return;
    m_fetch.active = false;
    if (state == 1)
        m_strFirmwarePath = path;
    m_nFetchState = state;
    ShowFetchState(state);
    FinishLoad();
}

void CMultiPageLogic::ShowFetchState(int state)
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
    };
    if (state == 3) {
        display.labels[IDC_MULTI_LABEL_MESSAGE] = "FAIL,识别获取" + m_strOc + " 机型数据失败!";
        display.messageColor = kColorFail;
        return;
    }
    auto it = kTexts.find(state);
    if (it == kTexts.end())
        return;
    display.labels[IDC_MULTI_LABEL_MESSAGE] = it->second;
    display.messageColor = state == 1 ? kColorPass : kColorFail;
}

}  // namespace corv::kestrow
