/*
 * Two sinks for engine reports: one turns each report into a window message, the other stores it
 * in a list. In the message sink the texts share SendText, while numbers travel in wParam; lParam
 * carries the channel in both cases. The recording sink guards its list with one mutex, so a
 * worker can add while another thread reads.
 */
#include "kestrow/engines/common/engine_sink.h"

namespace corv::kestrow {

void MessageEngineSink::SendText(unsigned id, int channel, const std::string& text)
{
    Message message;
    message.id = id;
    message.lParam = channel;
    message.data = text;
    m_target.Send(std::move(message));
}

void MessageEngineSink::StatusText(int channel, const std::string& text) { SendText(WM_FW_STATUS_TEXT, channel, text); }
void MessageEngineSink::WriteLog(int channel, const std::string& text) { SendText(WM_FW_WRITE_LOG, channel, text); }
void MessageEngineSink::ChStart(int channel, const std::string& text) { SendText(WM_FW_CH_START, channel, text); }

void MessageEngineSink::ProgressPercent(int channel, int percent)
{
    m_target.Send(WM_FW_PROGRESS_PERCENT, static_cast<WPARAM>(percent), channel);
}

void MessageEngineSink::ProgressPos(int channel, int position)
{
    m_target.Send(WM_FW_PROGRESS_POS, static_cast<WPARAM>(position), channel);
}

void MessageEngineSink::DlMode(int channel, int mode)
{
    m_target.Send(WM_FW_DL_MODE, static_cast<WPARAM>(mode), channel);
}

void RecordingEngineSink::Add(Report report)
{
    std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
}

std::vector<RecordingEngineSink::Report> RecordingEngineSink::Reports() const
{
    // The copy is made under the lock, so the caller can walk the result while further reports
    // arrive.
    std::lock_guard lock(m_mutex);
    return m_reports;
}

std::vector<std::string> RecordingEngineSink::Texts(unsigned message) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const Report& r : m_reports)
        if (r.message == message)
            texts.push_back(r.text);
    return texts;
}

std::vector<int> RecordingEngineSink::Values(unsigned message) const
{
    // Reports that carry text are stored with value 0, so asking for such a message yields one 0
    // per report.
    std::lock_guard lock(m_mutex);
    std::vector<int> values;
    for (const Report& r : m_reports)
        if (r.message == message)
            values.push_back(r.value);
    return values;
}

void RecordingEngineSink::Clear()
{
    std::lock_guard lock(m_mutex);
    m_reports.clear();
}

}  // namespace corv::kestrow
