#include "orvanta/messaging/voice/audio_command_set.h"

#include <string_view>

namespace corv {
namespace {

// The test and read forms of a command; empty for the set form, which each builder makes itself.
std::string Query(int form, std::string_view command)
{
    if (form == AUDIO_CMD_TEST)
        return std::string(command) + "=?";
    if (form == AUDIO_CMD_READ)
        return std::string(command) + "?";
    return {};
}

std::string WithValue(int form, std::string_view command, int value)
{
    if (form != AUDIO_CMD_SET)
        return Query(form, command);
    return std::string(command) + "=" + std::to_string(value);
}

std::string Mute(int form, int flag)
{
    if (form == AUDIO_CMD_SET && flag != 0 && flag != 1)
        return {};
    return WithValue(form, "AT+CMUT", flag);
}

std::string IndexedChannel(int form, std::string_view command, int index)
{
    if (form == AUDIO_CMD_SET && (index < 0 || index > 2))
        return {};
    return WithValue(form, command, index);
}

std::string ChannelA(int form, const int& index) { return IndexedChannel(form, "at+jaudch", index); }
std::string ChannelB(int form, const int& index) { return IndexedChannel(form, "AT+JAUDPATH", index); }
std::string ChannelD(int form, const int& index) { return IndexedChannel(form, "AT+JAUDMOD", index); }

// AT+JDAI sets the whole digital audio interface (several values), not a channel index: the set form has no
// text here, and the page never sends it (its channel buttons are disabled while this set is in use).
std::string ChannelC(int form, const int&) { return Query(form, "AT+JDAI"); }

std::string Volume(int form, const int& value) { return WithValue(form, "AT+CLVL", value); }
std::string SideTone(int form, const int& value) { return WithValue(form, "AT+JSIDET", value); }
std::string RingMute(int form, const int& value) { return WithValue(form, "AT+CALM", value); }

// "AT+JMIC=<channel>,<gain>"
std::string MicGainTwo(int form, const MicGainArgs& args)
{
    if (form != AUDIO_CMD_SET)
        return Query(form, "AT+JMIC");
    return "AT+JMIC=" + std::to_string(args.channel) + "," + std::to_string(args.gain);
}

// "AT+JMIC=1,<gain>,<gain2>": these lines take the two gains of channel 1 only.
std::string MicGainThree(int form, const MicGainArgs& args)
{
    if (form != AUDIO_CMD_SET)
        return Query(form, "AT+JMIC");
    return "AT+JMIC=1," + std::to_string(args.gain) + "," + std::to_string(args.gain2);
}

}  // namespace

const AudioCommandSet AUDIO_SET_A = {"A", Mute, ChannelA, Volume, MicGainTwo, SideTone, RingMute};
const AudioCommandSet AUDIO_SET_B = {"B", Mute, ChannelB, Volume, MicGainThree, SideTone, RingMute};
const AudioCommandSet AUDIO_SET_C = {"C", Mute, ChannelC, Volume, MicGainThree, SideTone, RingMute};
const AudioCommandSet AUDIO_SET_D = {"D", Mute, ChannelD, Volume, MicGainTwo, SideTone, RingMute};

const AudioCommandSet* GetAudioCommandSet(int family, int family1Subtype)
{
    if (family == 0)
        return &AUDIO_SET_A;
    if (family != 1)
        return &AUDIO_SET_C;
    switch (family1Subtype) {
    case 0:
        return &AUDIO_SET_C;
    case 2:
        return &AUDIO_SET_D;
    default:
        return &AUDIO_SET_B;
    }
}

}  // namespace corv
