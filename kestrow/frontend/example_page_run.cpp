// A run of the single-port page: the engine of the loaded family on the page's worker thread, the download
// messages it sends, its elapsed time and its log file.
#include "kestrow/frontend/example_page_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/common/vendor_runner.h"
#include "kestrow/frontend/example_page_logic.h"

namespace corv::kestrow {

std::string FormatLogLine(std::time_t when, const std::string& text)
{
    std::tm local{};
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
    if (::localtime_r(&when, &local)) {
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    return Format_Text("%d-%d-%d_%d:%d:%d <--> %s\r\n", year, month, day, hour, minute, second, text.c_str());
}

void ExampleRun::Begin()
{
    m_tStart = m_now();
    m_nHolds = 0;
    m_tHeld = 0;
    m_display.elapsed = "0 s";
}

std::string ExampleRun::ElapsedText() const
{
    const std::time_t end = m_nHolds > 0 ? m_tHeldSince : m_now();
    return Format_Text("%d s", static_cast<int>(end - m_tStart - m_tHeld));
}

void ExampleRun::HoldElapsed()
{
    if (m_nHolds++ == 0)
        m_tHeldSince = m_now();
}

void ExampleRun::ReleaseElapsed()
{
    if (m_nHolds > 0 && --m_nHolds == 0)
        m_tHeld += m_now() - m_tHeldSince;
}

void ExampleRun::SetProgress(int pos, int max)
{
    m_display.progressPos = pos;
    m_display.progressMax = max;
    m_display.progressStep = 1;
    m_nLastPercent = 0;
}

void ExampleRun::ResetProgress()
{
    m_display.progressPos = 0;
    m_nLastPercent = 0;
}

void ExampleRun::OnProgressPercent(int percent)
{
    if (percent == m_nLastPercent)
        return;
    m_nLastPercent = percent;
    const int steps = percent - m_display.progressPos % 100;
    for (int i = 0; i < steps; ++i)
        m_display.progressPos = std::min(m_display.progressPos + m_display.progressStep, m_display.progressMax);
}

bool ExampleRun::OpenLog(bool quiet)
{
    // Opened without waiting: a FIFO with no reader in the log's place is refused at once instead of holding
    // the window (or the run) for good; a device such as /dev/null is a log that keeps nothing.
    const int fd = ::open(m_strLogFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_nOpenError = errno;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fileLog = ::fdopen(fd, "ab");
    if (!m_fileLog) {
        m_nOpenError = errno;
        ::close(fd);
        return false;
    }
    m_nLogState = 1;
    for (const std::string& line : m_pendingLines)
        WriteFormatted(line, quiet);
    m_pendingLines.clear();
    return true;
}

void ExampleRun::WriteFormatted(const std::string& line, bool quiet)
{
    const int error = Write_Log_Bytes(m_fileLog, line);
    if (error == 0) {
        m_writeFailureTold = false;
        return;
    }
    // A full disk or a failing device: the operator is told once, with the file and the reason, and the run
    // goes on without waiting for the box; the line is lost. A line written outside a run (the start's note)
    // tells nothing: the box comes with the first line of a run that is lost too.
    if (m_writeFailureTold || quiet)
        return;
    m_writeFailureTold = true;
    const std::string text = Log_Write_Failure_Text(m_strLogFile, error);
    if (m_messageBoxLater)
        m_messageBoxLater(text);
    else if (m_messageBox)
        m_messageBox(text);
}

void ExampleRun::WriteLogLine(const std::string& text)
{
    if (m_nLogState == 0 && !OpenLog()) {
        m_nLogState = -1;
        if (m_messageBox)
            m_messageBox(Format_Text("ERROR, 打开LOG文件失败! %s: %s", m_strLogFile.c_str(), std::strerror(m_nOpenError)));
        return;
    }
    if (m_nLogState == 1)
        WriteFormatted(FormatLogLine(m_now(), text));
}

void ExampleRun::WriteStartNote(const std::string& text)
{
    m_pendingLines.push_back(FormatLogLine(m_now(), text));
    if (m_nLogState == 0 && OpenLog(true))
        CloseLog();
}

void ExampleRun::WriteNote(const std::string& text)
{
    if (m_nLogState == 1) {
        WriteFormatted(FormatLogLine(m_now(), text));
    } else if (m_nLogState == 0 && OpenLog()) {
        WriteFormatted(FormatLogLine(m_now(), text));
        CloseLog();
    }
}

void ExampleRun::CloseLog()
{
    if (m_fileLog) {
        std::fclose(m_fileLog);
        m_fileLog = nullptr;
        m_nLogState = 0;
    }
}

void CExamplePageLogic::BeginRun()
{
    DisableSettingControls();
    Enable(IDC_BTN_STOP, true);
    ResetDisplay();
    run.Begin();
}

int CExamplePageLogic::RunEngine()
{
    switch (m_nPlatform) {
    case FW_PLATFORM_MTK: return m_mtk->Download_FW();
    case FW_PLATFORM_QUALCOMM: {
        const int result = m_qualcomm->Download_FW();
        const int chip = m_qualcomm->QC_BB_CHIP;
        if (chip == 2) {
            killProcess("fastboot");
        } else if ((chip >= 3 && chip <= 7) || chip == 9) {
            killProcess("QSaharaServer.exe");
            killProcess("fh_loader.exe");
        }
        return result;
    }
    case FW_PLATFORM_RDA: return m_rda.Download_FW();
    case FW_PLATFORM_INTEL: {
        const int result = m_intel.Download_FW();
        killProcess(kIntelToolName);
        return result;
    }
    case FW_PLATFORM_NBIOT: return m_nbiot.Download_FW();
    default: return kUnknownPlatform;
    }
}

void CExamplePageLogic::FinishRun(int result)
{
    if (result == kUnknownPlatform)
        Box("ERROR, 103");
    OnResultColor(result == 0 ? 2 : 1);
    display.elapsed = run.ElapsedText();
    // The run's last status, its result or the reason it failed, is kept whole in the log, where a text longer
    // than the status line is read in full.
    if (!display.status.empty())
        run.WriteLogLine(display.status);
    run.CloseLog();
    EnableControls();
}

void CExamplePageLogic::Stop()
{
    // The Stop button reaches the MediaTek engine only; it has no effect on another family's run.
    m_mtk->Request_Stop();
}

void CExamplePageLogic::StopForClose()
{
    // Only the running engine acts on it; the others reset it when their next run starts.
    m_mtk->Request_Stop();
    m_qualcomm->Request_Stop();
    for (CEngineCommon* engine : {static_cast<CEngineCommon*>(&m_rda), static_cast<CEngineCommon*>(&m_intel),
                                  static_cast<CEngineCommon*>(&m_nbiot)})
        engine->stopRequest.store(1);
}


void CExamplePageLogic::OnStatusText(const std::string& text)
{
    display.status = text;
}

void CExamplePageLogic::OnProgressPos(int position)
{
    display.progressPos = position;
}

void CExamplePageLogic::OnResultColor(int color)
{
    switch (color) {
    case 0: display.statusColor = kColorNone; break;
    case 1: display.statusColor = kColorFail; break;
    case 2: display.statusColor = kColorPass; break;
    default: break;
    }
}

void CExamplePageLogic::OnDlMode(int mode)
{
    if (m_nPlatform != FW_PLATFORM_QUALCOMM)
        return;
    if (mode == 1)
        OnStatusText("DL-EMERG");
    else if (mode == 2)
        OnStatusText("DL-NORMAL");
}

void CExamplePageLogic::OnDestroy()
{
    m_qualcomm->Close_Port();
    run.CloseLog();
}

}  // namespace corv::kestrow
