// The counters, the channel logs, the history records and the result reports of the ten channels.
#include "kestrow/frontend/multi_page_reports.h"

#include <filesystem>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/factory_rules.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

// Keeps each channel's results: the counters and their labels, the log file, the history record
// and the run's report. Channels are numbered from 1 and the arrays from 0, so n becomes k = n -
// 1. A log opens with its first line and can be closed and opened again, following m_nLogState.
// Counters and logs belong to the UI thread; history and reports come from the channels' threads
// and go through Ui to show anything.
void MultiReports::ClearCounters()
{
    m_nPassCount.fill(0);
    m_nFailCount.fill(0);
    m_nFpy.fill(0);
    for (const ChannelControlIds& ids : kChannelIds)
        for (int id : {ids.pass, ids.fail, ids.fpy})
            m_page.display.labels[id].clear();
}

ChannelCounts MultiReports::CountResult(int n, bool pass)
{
    const auto k = static_cast<std::size_t>(n - 1);
    if (pass)
        ++m_nPassCount[k];
    else
        ++m_nFailCount[k];
    // Worked out after the counter has gone up, so the yield includes this result.
    m_nFpy[k] = FirstPassYield(m_nPassCount[k], m_nFailCount[k]);
    const ChannelCounts counts{m_nPassCount[k], m_nFailCount[k], m_nFpy[k]};
    m_page.display.labels[kChannelIds[k].pass] = Format_Text("%d", counts.passes);
    m_page.display.labels[kChannelIds[k].fail] = Format_Text("%d", counts.fails);
    m_page.display.labels[kChannelIds[k].fpy] = Format_Text("%d%%", counts.fpy);
    return counts;
}

void MultiReports::OnWriteLog(int n, const std::string& text)
{
    if (m_settings.m_nAutoSaveFlag == 1)
        WriteLogLine(text, n);
}

void MultiReports::WriteLogLine(const std::string& text, int n)
{
    if (!ValidChannel(n))
        return;
    const auto k = static_cast<std::size_t>(n - 1);
    const std::tm t = LocalTime(m_page.now());
    // State 0 is closed, 1 is open and -1 could not be opened. The -1 is kept, so the message box
    // comes once and later lines for the channel are dropped without another try.
    if (m_nLogState[k] == 0) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_strChannelLogs[k]).parent_path(), ec);
        // Appends, so a log closed and opened again keeps its earlier lines. A directory that
        // could not be created shows up here as a failed open.
        m_fileLog[k] = std::fopen(m_strChannelLogs[k].c_str(), "ab");
        if (!m_fileLog[k]) {
            m_nLogState[k] = -1;
            m_page.Box(kTextLogOpenFailed);
            return;
        }
        m_nLogState[k] = 1;
    }
    if (m_nLogState[k] == 1) {
        // tm counts years from 1900 and months from 0. Nothing is padded with zeros: 09:07:02 is
        // written as 9:7:2.
        const std::string line = Format_Text("%d-%d-%d_%d:%d:%d <--> %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                             t.tm_hour, t.tm_min, t.tm_sec, text.c_str());
        // A full disk or the file-size limit: told once, with the file and the reason, until a line goes in
        // again; the line is lost.
        const int error = Write_Log_Bytes(m_fileLog[k], line);
        if (error == 0) {
            m_bWriteFailureTold[k] = false;
        } else if (!m_bWriteFailureTold[k]) {
            m_bWriteFailureTold[k] = true;
            m_page.Box(Log_Write_Failure_Text(m_strChannelLogs[k], error));
        }
    }
}

void MultiReports::CloseChannelLog(int n)
{
    const auto k = static_cast<std::size_t>(n - 1);
    if (m_fileLog[k]) {
        std::fclose(m_fileLog[k]);
        m_fileLog[k] = nullptr;
        m_nLogState[k] = 0;
    }
}

void MultiReports::CloseChannelLogs()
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

bool MultiReports::UploadHistory(bool pass, const std::string& imei)
{
    const char* result = pass ? "Download FW Success" : "Download FW Fail";
    // Without a database the upload counts as failed and false is returned.
    const bool ok = m_page.database && m_page.database->UploadHistory(imei, pass, kHistoryStation, result,
                                                                      m_page.m_strHostName, m_page.m_config.m_strMoName);
    m_page.Ui([&] {
        if (m_page.m_config.m_nShowAutoLog == 1)
            m_page.OnAppendLog(ok ? imei + "上传HISTORY_STD记录完成" : "FAIL, " + imei + "上传HISTORY_STD记录失败", true);
    });
    return ok;
}

void MultiReports::WriteResultReport(const ReportInput& report)
{
    // A full disk or the file-size limit: told once, with the file and the reason, until a report goes in
    // again; the channels' runs go on and their reports are lost whole.
    std::string reason;
    // The qualified name reaches the free function; unqualified, it would find this method. The
    // exchange lets just one of several channels failing at the same moment show the message.
    if (kestrow::WriteResultReport(m_page.m_strToolDir, report, &reason))
        m_bReportFailureTold = false;
    else if (!m_bReportFailureTold.exchange(true))
        m_page.Ui([&] { m_page.Box(std::string(kTextLogOpenFailed) + " " + reason); });
}

}  // namespace corv::kestrow
