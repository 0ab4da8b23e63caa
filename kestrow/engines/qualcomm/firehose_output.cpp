/*
 * Turns the raw output of one download step into report lines, progress positions and a verdict.
 * Feed sends each chunk down two separate paths: its characters gather in m_partial until a line
 * end and go through TakeLine, while the chunk itself goes through Scan, which looks for keywords
 * without waiting for whole lines. Both paths carry state from call to call, so one object serves
 * one run, with chunks fed in order and Finish called after the last. The texts and keywords come
 * from a static table per step that the object refers to for its whole life.
 */
#include "kestrow/engines/qualcomm/firehose_output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/sys_utils.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFailKeyword = "error:";
constexpr std::string_view kPercentPhrase = "{percent files transferred";

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

const FirehoseStepTexts& Firehose_Step_Texts(FirehoseStep step)
{
    // Success keywords must be written in lower case, because Scan compares them with lower-cased
    // output. Where a step lists several, they may arrive in any order.
    static const FirehoseStepTexts kFirehose{
        "Download firehose file ......", "DL-Firehose ", "FAIL, DL_Firehose error!", "FAIL, DL_Firehose, Time out!",
        "FAIL, DL_Firehose, Create process fail!", "DL-Firehose, wait for %d seconds ......",
        {"file transferred successfully", "sahara protocol completed"}, 25s, false};
    static const FirehoseStepTexts kRawprogram{
        "Download rawprogram file ......", "", "FAIL, DL_Rawprogram fail!", "FAIL, DL_Rawprogram, Time out!",
        "FAIL, DL_Rawprogram, Create process fail!", "DL-Rawprogram, wait for %d seconds ......",
        {"all finished successfully", "percent files transferred 100.00"}, 10s, true};
    static const FirehoseStepTexts kPatch{
        "Download patch file ......", "DL-Patch ", "FAIL, DL_Patch error!", "FAIL, DL_Patch, Time out!",
        "FAIL, DL_Patch, Create process fail!", "DL-Patch, wait for %d seconds ......",
        {"{all finished successfully}"}, 10s, false};
    static const FirehoseStepTexts kReset{
        "Download reset ......", "DL-Reset ", "FAIL, DL_Reset error!", "FAIL, DL_Reset, Time out!",
        "FAIL, DL_Reset, Create process fail!", nullptr, {"{all finished successfully}"}, 5s, false};
    // Reset leaves the switch instead of returning inside it, so the function has a result on
    // every path.
    switch (step) {
    case FirehoseStep::Firehose: return kFirehose;
    case FirehoseStep::Rawprogram: return kRawprogram;
    case FirehoseStep::Patch: return kPatch;
    case FirehoseStep::Reset: break;
    }
    return kReset;
}

bool Parse_Firehose_Percent(std::string_view line, double* percent)
{
    const std::string lower = To_Lower(line);
    const std::size_t at = lower.find(kPercentPhrase);
    if (at == std::string::npos)
        return false;
    // For "{percent files transferred 50.00%}" the rest is " 50.00%}", the part before the sign
    // trims to "50.00", and the result is 50.0.
    std::string_view rest = std::string_view(lower).substr(at + kPercentPhrase.size());
    const std::size_t sign = rest.find('%');
    if (sign == std::string_view::npos)
        return false;
    const std::string_view number = Trim(rest.substr(0, sign));
    // Allowing digits and dots only keeps out signs, exponents and words such as "inf", which
    // from_chars would accept. "1.2.3" passes here but stops from_chars at the second dot, so the
    // comparison of `end` below rejects it.
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
        }))
        return false;
    double value = 0.0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) || value > 100.0)
        return false;
    *percent = value;
    return true;
}

int Rawprogram_Position(double percent)
{
    // (percent / 100 x 0.6 + 0.2) x 1000, truncated; worked in thousandths so 100 % gives 800, not 799.
    return static_cast<int>(std::floor(percent * 6.0 + 200.0 + 1e-9));
}

CFirehoseOutput::CFirehoseOutput(FirehoseStep step)
    : m_step(step), m_texts(Firehose_Step_Texts(step)), m_seen(m_texts.successKeywords.size(), false)
{
    // The failure keyword counts too, so the window is wide enough for it even if a step's own
    // keywords are shorter.
    m_longestKeyword = kFailKeyword.size();
    for (const char* keyword : m_texts.successKeywords)
        m_longestKeyword = std::max(m_longestKeyword, std::string_view(keyword).size());
}

RunVerdict CFirehoseOutput::Scan(std::string_view chunk)
{
    std::string lower = To_Lower(chunk);
    // The programmer loader's keywords may stand on two lines: its line ends count as blanks.
    if (m_step == FirehoseStep::Firehose)
        std::replace_if(lower.begin(), lower.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // The new text joins the kept tail before the search, so "err" at the end of one chunk and
    // "or:" at the start of the next are found together.
    m_window += lower;
    if (m_window.find(kFailKeyword) != std::string::npos)
        m_failed = true;
    for (std::size_t i = 0; i < m_seen.size(); ++i)
        if (!m_seen[i] && m_window.find(m_texts.successKeywords[i]) != std::string::npos)
            m_seen[i] = true;
    // Only what a keyword split by the next read may still need is kept.
    if (m_window.size() >= m_longestKeyword)
        m_window.erase(0, m_window.size() - (m_longestKeyword - 1));
    // Failure is tested first, so it wins even when the same chunk completes the success keywords.
    if (m_failed)
        return RunVerdict::Fail;
    if (std::all_of(m_seen.begin(), m_seen.end(), [](bool seen) { return seen; }))
        return RunVerdict::Pass;
    return RunVerdict::Continue;
}

void CFirehoseOutput::TakeLine(std::string line, std::vector<Report>* reports)
{
    // The empty line between '\r' and '\n' is dropped here, so a CR LF pair yields one report.
    if (line.empty())
        return;
    if (m_step != FirehoseStep::Rawprogram) {
        reports->push_back({m_texts.linePrefix + line, true, -1});
        return;
    }
    reports->push_back({line, false, -1});
    double percent = 0.0;
    // Only a rising percentage moves the progress. A repeated or lower one stays a log line, and
    // so does 0 %, since m_highest starts at 0.
    if (!Parse_Firehose_Percent(line, &percent) || percent <= m_highest)
        return;
    m_highest = percent;
    const std::string lower = To_Lower(line);
    // The find cannot miss, because Parse_Firehose_Percent has just found the phrase in the same
    // lower-cased line.
    std::string shown = lower.substr(lower.find(kPercentPhrase));
    std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '{' || c == '}'; }, ' ');
    reports->push_back({Format_Text("DL-Rawprogram( %.2f%% ), %s", percent, shown.c_str()), true,
                        Rawprogram_Position(percent)});
}

RunVerdict CFirehoseOutput::Feed(std::string_view chunk, std::vector<Report>* reports)
{
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            TakeLine(std::move(m_partial), reports);
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // starts in it.
            m_partial.clear();
            continue;
        }
        m_partial += c;
        if (m_partial.size() >= kMaxLine) {
            TakeLine(std::move(m_partial), reports);
            m_partial.clear();
        }
    }
    const RunVerdict verdict = Scan(chunk);
    // The run ends here: what came of the last line is shown as it is.
    if (verdict != RunVerdict::Continue) {
        TakeLine(std::move(m_partial), reports);
        m_partial.clear();
    }
    return verdict;
}

RunVerdict CFirehoseOutput::Finish(std::vector<Report>* reports)
{
    TakeLine(std::move(m_partial), reports);
    m_partial.clear();
    // An empty chunk adds no text, so this returns the verdict from the flags gathered so far;
    // Continue means the output ended with neither failure nor full success.
    return Scan({});
}

}  // namespace corv::kestrow
