// The audio commands of the module families and lines. The families, and the lines inside family 1, reach
// the same audio functions (channel, volumes, gains, mutes) through different AT commands; a page keeps a
// pointer to the set of its module and asks it for the text of each command in one of three forms.
#pragma once

#include <cstdint>
#include <string>

namespace corv {

inline constexpr int AUDIO_CMD_TEST = 0;  // "...=?"
inline constexpr int AUDIO_CMD_READ = 1;  // "...?"
inline constexpr int AUDIO_CMD_SET = 2;   // "...=<value>"

struct MicGainArgs {
    std::int32_t channel = 0;  // the audio channel the gain applies to
    std::int32_t gain = 0;
    std::int32_t gain2 = 0;
};

// Every builder returns the command without CR LF, or empty text for a form other than the three above and
// for a value the command cannot carry. The value is read by the set form only.
struct AudioCommandSet {
    const char* name;
    std::string (*Mute)(int form, int flag);                     // flag 0 or 1
    std::string (*Channel)(int form, const int& index);          // index 0, 1 or 2
    std::string (*Volume)(int form, const int& value);
    std::string (*MicGain)(int form, const MicGainArgs& args);
    std::string (*SideTone)(int form, const int& value);
    std::string (*RingMute)(int form, const int& value);
};

extern const AudioCommandSet AUDIO_SET_A;  // family 0
extern const AudioCommandSet AUDIO_SET_B;  // family 1, lines 1 and unknown ones
extern const AudioCommandSet AUDIO_SET_C;  // family 1 line 0 (also before identification), family 2
extern const AudioCommandSet AUDIO_SET_D;  // family 1 line 2

// The set of a module family and, for family 1, its line (the family-1 subtype); never null.
const AudioCommandSet* GetAudioCommandSet(int family, int family1Subtype);

}  // namespace corv
