// The audio settings of the voice pages apart from their windows: the ranges of the numeric fields per module
// family and line, the read-back of the audio settings from the module (channel, volume, microphone and
// side-tone gains), and the readers of the audio replies of the family-2 audio pages.
#pragma once

#include "orvanta/core/send_and_wait.h"
#include "orvanta/messaging/voice/audio_command_set.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// Which numeric field a reported audio value is for (the wParam of WM_AUDIO_VALUE).
inline constexpr unsigned WM_AUDIO_VALUE = 1231;
enum AudioField { AUDIO_VOLUME = 0, AUDIO_SIDE_TONE = 1, AUDIO_MIC = 2, AUDIO_MIC2 = 3 };

struct NumFieldRange {
    double min = 0, max = 0, start = 0, step = 1;
};

struct AudioFieldRanges {
    NumFieldRange volume, sideTone, mic;
    std::optional<NumFieldRange> mic2;  // not set up for family 0
    bool mic2Shown = false;
    bool channelButtonsEnabled = true;  // the line has no channel command to send
};
AudioFieldRanges AudioRangesFor(int family, int family1Subtype);

// A field of a reply read as a decimal number from its leading digits (an optional sign first), 0 when it
// has none.
int AudioFieldNumber(std::string_view field);

struct AudioReadbackDeps {
    AtChannel* channel = nullptr;
    const RunningFlag* running = nullptr;
    const AudioCommandSet* set = nullptr;
    int family = 0;
    int family1Subtype = 0;
    // Marks the channel button 0, 1 or 2 (and clears the other two).
    std::function<void(int channel)> selectChannel;
    // The first marked channel button, -1 for none.
    std::function<int()> selectedChannel;
    // A value for a numeric field (AudioField).
    std::function<void(int field, int value)> report;
};

// Reads the audio settings back, one command after the other: echo on, the channel command's test and read
// forms, then volume, microphone gain and side-tone gain. The first step not answered with OK ends the
// read-back (values of the steps before it are kept); returns that step's result, or SAW_OK.
int RunAudioReadback(const AudioReadbackDeps& deps);

// The value of a tagged reply of the audio setting page ("+CLVL: 3" for the tag "+CLVL:"): field 1 of the
// first line with the tag; nothing when no such line has a value.
std::optional<int> ReadTaggedValue(std::string_view reply, std::string_view tag);

// "+JDAI: <io>,<mode>,<fsync>,<clock>,<format>": the combo indexes of the digital audio interface page. The
// module counts the IO choices from 1, the page from 0. Only values present are given; a reply with one
// value sets the IO choice alone.
struct DaiReading {
    std::optional<int> io, mode, fsync, clock, format;
};
std::optional<DaiReading> ReadDaiReply(std::string_view reply);

}  // namespace corv
