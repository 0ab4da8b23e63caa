// The download reports of the channels, the page log and the channel logs.
#include "kestrow/frontend/multi_page_logic.h"

#include <filesystem>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

void CMultiPageLogic::AutoLog(const std::string& text)
{
    Ui([&] {
        if (m_config.m_nShowAutoLog == 1)
            OnAppendLog(text, true);
    });
}

void CMultiPageLogic::PlainLog(const std::string& text)
{
    Ui([&] { OnAppendLog(text, true); });
}

void CMultiPageLogic::OnStatusText(int n, const std::string& text)
{
    if (n == 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnStatusText(k, text);
        return;
    }
    if (!ValidChannel(n))
        return;
    display.channels[static_cast<std::size_t>(n - 1)].status = text;
    m_strLastStatus[static_cast<std::size_t>(n - 1)] = text;
}

void CMultiPageLogic::OnProgressPercent(int n, int percent)
{
    if (!ValidChannel(n))
        return;
    int& last = m_nLastPercent[static_cast<std::size_t>(n)];
    if (percent == last)
        return;
    last = percent;
    MultiChannelDisplay& ch = display.channels[static_cast<std::size_t>(n - 1)];
    const int steps = percent - ch.progressPos % 100;
    if (steps > 0)
        ch.progressPos = std::min(ch.progressPos + steps, ch.progressMax);
}

void CMultiPageLogic::OnProgressPos(int n, int position)
{
    if (ValidChannel(n))
        display.channels[static_cast<std::size_t>(n - 1)].progressPos = position;
}

void CMultiPageLogic::OnResultColor(int n, int color)
{
    if (n <= 0) {
        for (int k = 1; k <= kChannels; ++k)
            OnResultColor(k, color);
        return;
    }
    if (!ValidChannel(n))
        return;
    std::uint32_t& target = display.channels[static_cast<std::size_t>(n - 1)].color;
    switch (color) {
    case 0: target = kColorNone; break;
    case 1: target = kColorFail; break;
    case 2: target = kColorPass; break;
    default: break;
    }
}

void CMultiPageLogic::OnDlMode(int n, int mode)
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return;
    if (mode == 1)
        OnStatusText(n, "DL-EMERG");
    else if (mode == 2)
        OnStatusText(n, "DL-NORMAL");
}

void CMultiPageLogic::OnWriteLog(int n, const std::string& text)
{
    if (m_nAutoSaveFlag == 1)
        WriteLogLine(text, n);
}

void CMultiPageLogic::OnAppendLog(const std::string& text, bool newLine)
{
    display.log += text;
    if (newLine)
        display.log += "\n";
}

void CMultiPageLogic::OnChannelStart(int n, const std::string& text)
{
    if (n == 0) {
        for (MultiChannelDisplay& ch : display.channels)
            ch.startCaption = "Start " + text;
    } else if (ValidChannel(n)) {
        display.channels[static_cast<std::size_t>(n - 1)].startCaption = "Start " + text;
    }
    if (readControls)
        readControls();
}

void CMultiPageLogic::WriteLogLine(const std::string& text, int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    const std::tm t = LocalTime(now());
    if (m_nLogState[k] == 0) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_strChannelLogs[k]).parent_path(), ec);
        m_fileLog[k] = std::fopen(m_strChannelLogs[k].c_str(), "ab");
        if (!m_fileLog[k]) {
            m_nLogState[k] = -1;
            Box(kTextLogOpenFailed);
            return;
        }
        m_nLogState[k] = 1;
    }
    if (m_nLogState[k] == 1) {
        const std::string line = Format_Text("%d-%d-%d_%d:%d:%d <--> %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                             t.tm_hour, t.tm_min, t.tm_sec, text.c_str());
        std::fwrite(line.data(), 1, line.size(), m_fileLog[k]);
        std::fflush(m_fileLog[k]);
    }
}

void CMultiPageLogic::CloseChannelLogs()
{
    for (std::size_t k = 0; k < kChannels; ++k) {
        if (m_fileLog[k]) {
            std::fclose(m_fileLog[k]);
            m_fileLog[k] = nullptr;
        }
        if (m_nLogState[k] == 1)
            m_nLogState[k] = 0;
    }
}

void CMultiPageLogic::OnDestroy()
{
    m_bAutoStop = true;
    m_endCv.notify_all();
    CloseChannelLogs();
    for (auto& qc : m_qualcomm)
        qc->Close_Port();
}

void CMultiPageLogic::StatusText(int channel, const std::string& text)
{
    Ui([&] { OnStatusText(channel, text); });
}

void CMultiPageLogic::ProgressPercent(int channel, int percent)
{
    Ui([&] { OnProgressPercent(channel, percent); });
}

void CMultiPageLogic::ProgressPos(int channel, int position)
{
    Ui([&] { OnProgressPos(channel, position); });
}

void CMultiPageLogic::DlMode(int channel, int mode)
{
    Ui([&] { OnDlMode(channel, mode); });
}

void CMultiPageLogic::WriteLog(int channel, const std::string& text)
{
    Ui([&] { OnWriteLog(channel, text); });
}

void CMultiPageLogic::ChStart(int channel, const std::string& text)
{
    Ui([&] { OnChannelStart(channel, text); });
}

}  // namespace corv::kestrow
