// The results of the ten-channel page: each channel's PASS/FAIL/FPY counters, its log file, the record in
// the factory's history and the result report of each run.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "kestrow/frontend/multi_page_context.h"
#include "kestrow/frontend/multi_page_settings.h"

namespace corv::kestrow {

struct ChannelCounts {
    int passes = 0;
    int fails = 0;
    int fpy = 0;
};

class MultiReports {
public:
    MultiReports(MultiPageContext& page, const MultiSettings& settings) : m_page(page), m_settings(settings) {}
    ~MultiReports() { CloseChannelLogs(); }
    MultiReports(const MultiReports&) = delete;
    MultiReports& operator=(const MultiReports&) = delete;

    std::array<std::string, kChannels> m_strChannelLogs;  // set by the view

    // UI thread.
    void ClearCounters();
    ChannelCounts CountResult(int n, bool pass);
    void OnWriteLog(int n, const std::string& text);
    void WriteLogLine(const std::string& text, int n);
    void CloseChannelLog(int n);
    void CloseChannelLogs();

    // A channel's thread.
    bool UploadHistory(bool pass, const std::string& imei);
    void WriteResultReport(const ReportInput& report);

private:
    MultiPageContext& m_page;
    const MultiSettings& m_settings;
    std::array<int, kChannels> m_nPassCount{};
    std::array<int, kChannels> m_nFailCount{};
    std::array<int, kChannels> m_nFpy{};
    std::array<int, kChannels> m_nLogState{};
    std::array<std::FILE*, kChannels> m_fileLog{};
    std::array<bool, kChannels> m_bWriteFailureTold{};
    std::atomic<bool> m_bReportFailureTold{false};  // the channels' threads write the reports
};

}  // namespace corv::kestrow
