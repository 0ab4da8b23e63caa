// How a download engine reports to the page that runs it. The engine calls the sink on its worker
// thread and the call returns once the page has taken the report (the page's messages are sent, not
// posted). Every text is copied by the sink, so an engine may pass its own statusText or a local string.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message.h"

namespace corv::kestrow {

// The page's download messages (WM_USER + 1020 onward); lParam is always the engine's channel.
inline constexpr unsigned WM_FW_STATUS_TEXT = 2044;       // text in Message::data
inline constexpr unsigned WM_FW_PROGRESS_PERCENT = 2045;  // wParam 0..100
inline constexpr unsigned WM_FW_PROGRESS_POS = 2046;      // wParam 0..1000
inline constexpr unsigned WM_FW_RESULT_COLOR = 2047;      // the pages' own
inline constexpr unsigned WM_FW_DL_MODE = 2048;           // wParam 1 emergency, 2 normal download
inline constexpr unsigned WM_FW_WRITE_LOG = 2049;         // text in Message::data
inline constexpr unsigned WM_FW_APPEND_LOG = 2050;        // the pages' own
inline constexpr unsigned WM_FW_CH_START = 2051;          // text in Message::data

class IEngineSink {
public:
    virtual ~IEngineSink() = default;
    virtual void StatusText(int channel, const std::string& text) = 0;
    virtual void ProgressPercent(int channel, int percent) = 0;
    virtual void ProgressPos(int channel, int position) = 0;
    virtual void DlMode(int channel, int mode) = 0;
    virtual void WriteLog(int channel, const std::string& text) = 0;
    virtual void ChStart(int channel, const std::string& text) = 0;
};

// Sends each report as the page's window message to a MessageTarget (Send: the worker waits for the page).
class MessageEngineSink : public IEngineSink {
public:
    explicit MessageEngineSink(MessageTarget& target) : m_target(target) {}
    void StatusText(int channel, const std::string& text) override;
    void ProgressPercent(int channel, int percent) override;
    void ProgressPos(int channel, int position) override;
    void DlMode(int channel, int mode) override;
    void WriteLog(int channel, const std::string& text) override;
    void ChStart(int channel, const std::string& text) override;

private:
    void SendText(unsigned id, int channel, const std::string& text);
    MessageTarget& m_target;
};

// Keeps every report in order, for tests and for logs of a headless run.
class RecordingEngineSink : public IEngineSink {
public:
    struct Report {
        unsigned message = 0;  // the WM_FW_* number of the report
        int channel = 0;
        int value = 0;         // percent, position or mode
        std::string text;
    };

    void StatusText(int channel, const std::string& text) override { Add({WM_FW_STATUS_TEXT, channel, 0, text}); }
    void ProgressPercent(int channel, int percent) override { Add({WM_FW_PROGRESS_PERCENT, channel, percent, {}}); }
    void ProgressPos(int channel, int position) override { Add({WM_FW_PROGRESS_POS, channel, position, {}}); }
    void DlMode(int channel, int mode) override { Add({WM_FW_DL_MODE, channel, mode, {}}); }
    void WriteLog(int channel, const std::string& text) override { Add({WM_FW_WRITE_LOG, channel, 0, text}); }
    void ChStart(int channel, const std::string& text) override { Add({WM_FW_CH_START, channel, 0, text}); }

    std::vector<Report> Reports() const;
    // The texts of one kind of report, in order.
    std::vector<std::string> Texts(unsigned message = WM_FW_STATUS_TEXT) const;
    std::vector<int> Values(unsigned message) const;
    void Clear();

private:
    void Add(Report report);
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
};

}  // namespace corv::kestrow
