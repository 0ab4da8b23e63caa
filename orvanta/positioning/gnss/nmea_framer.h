// Cuts a receiver's byte stream, arriving in arbitrary chunks, into NMEA 0183 sentences.
//
// A byte-level state machine in the manner of a packet lexer: outside a sentence every byte but
// "$" is skipped; inside one, bytes collect until LF. Anything unexpected (a control byte, a line
// past the length limit, a checksum that does not match) drops the sentence and returns to the
// ground state. Nothing cleverer pays: a receiver repeats every sentence within a second, so a
// damaged one costs one update, while a wrong fix taken from it would be shown as good.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace corv {

struct NmeaFramerStats {
    size_t sentences = 0;    // handed over
    size_t badChecksum = 0;  // "*hh" present and different from the XOR of the body
    size_t malformed = 0;    // control byte inside a sentence, or "*" not followed by two hex digits
    size_t overlong = 0;     // no LF within the length limit (two sentences glued, or noise)
    size_t interrupted = 0;  // a "$" arrived before the previous sentence's LF

    size_t Dropped() const { return badChecksum + malformed + overlong + interrupted; }
    bool operator==(const NmeaFramerStats&) const = default;
};

class NmeaFramer {
public:
    // NMEA 0183 allows 82 characters; proprietary sentences of some receivers run longer.
    static constexpr size_t kMaxSentence = 256;

    using SentenceHandler = std::function<void(std::string_view)>;

    // Feeds one chunk; every sentence completed by it goes to `onSentence` without its CR LF,
    // starting with "$" and ending with "*hh" when the receiver sent a checksum.
    void Feed(std::string_view chunk, const SentenceHandler& onSentence);

    const NmeaFramerStats& Stats() const { return m_stats; }

private:
    void Finish(const SentenceHandler& onSentence);

    std::string m_sentence;
    bool m_inSentence = false;
    NmeaFramerStats m_stats;
};

// True when the text after the last "*" is two hex digits equal to the XOR of the characters
// between "$" and "*"; also true for a sentence without "*" (the checksum is optional in NMEA).
// Sets `malformed` when a "*" is not followed by exactly two hex digits.
bool NmeaChecksumOk(std::string_view sentence, bool& malformed);

}  // namespace corv
