/*
 * Gathers received bytes into one sentence at a time and hands over those that pass the checksum
 * test. Feed runs the state machine and Finish judges the line when its LF arrives. The unfinished
 * line stays in m_sentence between calls, so a sentence may span several chunks.
 */
#include "orvanta/positioning/gnss/nmea_framer.h"

#include "platform/hex.h"

namespace corv {

bool NmeaChecksumOk(std::string_view sentence, bool& malformed)
{
    malformed = false;
    const size_t star = sentence.rfind('*');
    if (star == std::string_view::npos) return true;
    // Exactly "*" and two characters must remain, so a trailing CR has to be removed before the
    // call.
    if (sentence.size() - star != 3) {
        malformed = true;
        return false;
    }
    const int high = HexDigitValue(sentence[star + 1]);
    const int low = HexDigitValue(sentence[star + 2]);
    if (high < 0 || low < 0) {
        malformed = true;
        return false;
    }
    unsigned sum = 0;
    // Starts at 1 to leave out the "$" and stops before the "*".
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    return sum == static_cast<unsigned>(high << 4 | low);
}

void NmeaFramer::Feed(std::string_view chunk, const SentenceHandler& onSentence)
{
    for (const char c : chunk) {
        // Tested before anything else, so a lost LF costs only the sentence it cut short; the new
        // one is collected from its start.
        if (c == '$') {
            if (m_inSentence) ++m_stats.interrupted;
            m_sentence.assign(1, '$');
            m_inSentence = true;
            continue;
        }
        if (!m_inSentence) continue;
        if (c == '\n') {
            Finish(onSentence);
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\r') || b >= 0x7F) {
            ++m_stats.malformed;
            // The rest of the damaged line, its LF included, is now skipped until the next "$".
            m_inSentence = false;
            continue;
        }
        if (m_sentence.size() >= kMaxSentence) {
            ++m_stats.overlong;
            m_inSentence = false;
            continue;
        }
        m_sentence += c;
    }
}

void NmeaFramer::Finish(const SentenceHandler& onSentence)
{
    m_inSentence = false;
    std::string_view sentence = m_sentence;
    // Several receivers end their lines in CR CR LF: any run of CR before the LF ends the line.
    while (!sentence.empty() && sentence.back() == '\r') sentence.remove_suffix(1);
    if (sentence.find('\r') != std::string_view::npos) {
        ++m_stats.malformed;
        return;
    }
    bool malformed = false;
    if (!NmeaChecksumOk(sentence, malformed)) {
        ++(malformed ? m_stats.malformed : m_stats.badChecksum);
        return;
    }
    ++m_stats.sentences;
    // The view points into m_sentence, which the next "$" overwrites, so a handler must copy what
    // it wants to keep.
    onSentence(sentence);
}

}  // namespace corv
