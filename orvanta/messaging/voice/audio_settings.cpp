/*
 * Supplies the number ranges of the audio fields for each module line and reads audio values out
 * of AT replies. RunAudioReadback queries the module command by command and passes what it finds
 * to the callbacks in its argument, while ReadTaggedValue and ReadDaiReply work on reply text
 * already received. The readers share AudioFieldNumber for conversion and test with HasValue
 * first, because an empty field would otherwise convert to 0. Nothing is kept between calls.
 */
#include "orvanta/messaging/voice/audio_settings.h"

#include "orvanta/core/response_parser.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace corv {

// Ranges read minimum, maximum, start, step. Family 0 returns early; any other family is told
// apart by the subtype alone, apart from the channel buttons.
AudioFieldRanges AudioRangesFor(int family, int family1Subtype)
{
    AudioFieldRanges r;
    if (family == 0) {
        r.volume = {0, 100, 50, 1};
        r.sideTone = {0, 255, 127, 1};
        r.mic = {0, 15, 7, 1};
        return r;
    }
    switch (family1Subtype) {
    case 2:
        r.volume = {0, 100, 50, 1};
        r.sideTone = {-450, 200, 0, 1};
        r.mic = {0, 15, 7, 1};
        r.mic2 = NumFieldRange{0, 2, 1, 1};
        r.mic2Shown = false;
        break;
    case 1:
        r.volume = {0, 7, 3, 1};
        r.sideTone = {0, 65535, 32767, 1};
        r.mic = {0, 65535, 32767, 10};
        r.mic2 = NumFieldRange{0, 65535, 32767, 1};
        r.mic2Shown = true;
        break;
    default:
        r.volume = {0, 7, 3, 1};
        r.sideTone = {0, 65535, 32767, 1};
        r.mic = {0, 65535, 32767, 1};
        r.mic2 = NumFieldRange{0, 65535, 32767, 1};
        // This branch serves subtype 0 and unknown subtypes alike, but the second microphone field
        // is shown for 0 only.
        r.mic2Shown = family1Subtype == 0;
        break;
    }
    r.channelButtonsEnabled = !(family == 1 && family1Subtype == 0);
    return r;
}

// Reads leading spaces, one sign and then digits up to the first other character: " -12x" gives
// -12. Text without digits gives 0, so callers must test for an empty field themselves.
int AudioFieldNumber(std::string_view field)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    bool negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Stopping here also keeps the long long from overflowing on a long digit string.
        // 2147483648 gives INT_MAX, and with a minus sign INT_MIN.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;  // a value no field takes; the field refuses it
    }
    return static_cast<int>(negative ? -value : value);
}

namespace {

using Fields = std::vector<std::vector<std::string>>;

// A reply field that holds something: "+CLVL:" with nothing after it carries no value, and no field is set
// from it.
bool HasValue(const std::vector<std::string>& f, std::size_t index) { return index < f.size() && !f[index].empty(); }

// Sends one command and waits for OK or ERROR with a limit of 3000 ms. Clearing the fields first
// keeps the previous command's answer from being taken for this one's.
int Step(const AudioReadbackDeps& d, const std::string& command, Fields* fields)
{
    std::vector<std::string> lines;
    fields->clear();
    return d.channel->SendAndWaitParse(&lines, fields, d.running, command, "OK", "ERROR",
                                       std::chrono::milliseconds(3000));
}

// Needed because set A spells its channel command in lower case, so "+jaudch" has to match
// "+JAUDCH". The casts are required: toupper is undefined for negative char values.
bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The field list of the command's own information line ("+CLVL: 5" for "AT+CLVL?"), so that an unsolicited
// line arriving meanwhile ("+CLIP: ...") is not read as the answer.
const std::vector<std::string>* Answer(const Fields& fields, std::string_view command)
{
    // Drops the "AT" and cuts at the form sign: "AT+CLVL?" becomes "+CLVL". The pointer returned
    // below refers into fields and is valid only until the next Step clears them.
    std::string_view tag = command.substr(command.size() >= 2 ? 2 : 0);
    tag = tag.substr(0, tag.find_first_of("?="));
    for (const auto& f : fields)
        if (!f.empty() && SameTextIgnoringCase(f[0], tag))
            return &f;
    return nullptr;
}

}  // namespace

// Stops at the first step that does not return SAW_OK and passes that code on; values reported by
// then stay reported. It blocks while waiting for replies, and the callbacks run on the caller's
// thread.
int RunAudioReadback(const AudioReadbackDeps& d)
{
    if (!d.channel || !d.set)
        return SAW_ERROR;
    // This line answers the channel query with +JDAI, which describes the digital interface and
    // not a channel index, so its reply must not mark a button.
    const bool noChannelReply = d.family == 1 && d.family1Subtype == 0;
    const bool threeValueMic = d.family == 1 && (d.family1Subtype == 0 || d.family1Subtype == 1);
    const int none = 0;
    const MicGainArgs noGain{};
    Fields fields;
    int result = Step(d, "ATE1", &fields);
    if (result != SAW_OK)
        return result;
    if ((result = Step(d, d.set->Channel(AUDIO_CMD_TEST, none), &fields)) != SAW_OK)
        return result;
    const std::string channelRead = d.set->Channel(AUDIO_CMD_READ, none);
    if ((result = Step(d, channelRead, &fields)) != SAW_OK)
        return result;
    if (const auto* f = Answer(fields, channelRead); f && HasValue(*f, 1) && !noChannelReply && d.selectChannel) {
        // The digit is searched for anywhere in the field, in the order 0, 1, 2. A field with none
        // of them leaves the selection alone.
        const std::string& v = (*f)[1];
        if (v.find('0') != std::string::npos)
            d.selectChannel(0);
        else if (v.find('1') != std::string::npos)
            d.selectChannel(1);
        else if (v.find('2') != std::string::npos)
            d.selectChannel(2);
    }
    const std::string volumeRead = d.set->Volume(AUDIO_CMD_READ, none);
    if ((result = Step(d, volumeRead, &fields)) != SAW_OK)
        return result;
    if (const auto* f = Answer(fields, volumeRead); f && HasValue(*f, 1) && d.report)
        d.report(AUDIO_VOLUME, AudioFieldNumber((*f)[1]));
    const std::string micRead = d.set->MicGain(AUDIO_CMD_READ, noGain);
    if ((result = Step(d, micRead, &fields)) != SAW_OK)
        return result;
    if (const auto* f = Answer(fields, micRead); f && f->size() >= 2 && d.report) {
        // Only values the reply holds are reported.
        auto report = [&](int field, std::size_t index) {
            if (HasValue(*f, index))
                d.report(field, AudioFieldNumber((*f)[index]));
        };
        if (d.family == 0) {
            report(AUDIO_MIC, 1);
        } else if (threeValueMic) {
            // Field 1 is the channel here, so the gains follow it: "+JMIC: 1,300,400" reports 300
            // and 400.
            report(AUDIO_MIC, 2);
            report(AUDIO_MIC2, 3);
        } else {
            // The reply lists one gain per channel, so the channel step has to come first. For
            // "+JMIC: 7,8,9", channel 1 reports 8, channel 2 reports 9, and channel 0 or none
            // reports 7.
            const int channel = d.selectedChannel ? d.selectedChannel() : -1;
            report(AUDIO_MIC, channel == 1 ? 2 : channel == 2 ? 3 : 1);
        }
    }
    const std::string sideToneRead = d.set->SideTone(AUDIO_CMD_READ, none);
    if ((result = Step(d, sideToneRead, &fields)) != SAW_OK)
        return result;
    if (const auto* f = Answer(fields, sideToneRead); f && HasValue(*f, 1) && d.report)
        d.report(AUDIO_SIDE_TONE, AudioFieldNumber((*f)[1]));
    return SAW_OK;
}

// The tag may be given with or without its colon, but case must match. The first line with the tag
// decides: if it has no value the result is empty, even when a later line has one.
std::optional<int> ReadTaggedValue(std::string_view reply, std::string_view tag)
{
    std::vector<std::string> lines;
    Fields fields;
    ParseResponse(reply, &lines, &fields);
    const std::string_view name = tag.ends_with(":") ? tag.substr(0, tag.size() - 1) : tag;
    for (const auto& f : fields)
        if (!f.empty() && f[0] == name)
            return HasValue(f, 1) ? std::optional<int>(AudioFieldNumber(f[1])) : std::nullopt;
    return std::nullopt;
}

std::optional<DaiReading> ReadDaiReply(std::string_view reply)
{
    std::vector<std::string> lines;
    Fields fields;
    ParseResponse(reply, &lines, &fields);
    for (const auto& f : fields) {
        if (f.empty() || f[0] != "+JDAI")
            continue;
        if (!HasValue(f, 1))
            return std::nullopt;
        // "+JDAI: 2,0,1,3,1" gives io 1, mode 0, fsync 1, clock 3 and format 1; only io is
        // shifted. An io of 0 becomes -1, which selects no item on the page.
        DaiReading r;
        // The choice is 1-based; a number at the bottom of the range stays there rather than wrap.
        r.io = static_cast<int>(std::max<long long>(static_cast<long long>(AudioFieldNumber(f[1])) - 1, INT_MIN));
        if (f.size() >= 3) {
            // Fields that are absent or empty stay unset, so a short reply is still usable for the
            // values it has.
            auto at = [&](std::size_t i) { return HasValue(f, i) ? std::optional<int>(AudioFieldNumber(f[i])) : std::nullopt; };
            r.mode = at(2);
            r.fsync = at(3);
            r.clock = at(4);
            r.format = at(5);
        }
        return r;
    }
    return std::nullopt;
}

}  // namespace corv
