// Every command text the four audio command sets build, and which set serves which module.
#include "orvanta/messaging/voice/audio_command_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corv {
namespace {

// One expected command: the set, the builder's name, the arguments and the exact text. MicGain
// rows pass their gains in mic, and Build does not look at value for them.
struct Golden {
    const AudioCommandSet* set;
    const char* builder;
    int form;
    int value;          // the int value, or the gain for MicGain
    MicGainArgs mic;
    const char* text;
};

// Picks the builder by name, so that one table can cover all six. A name that matches none of the
// tests ends in RingMute, so a new builder needs its own branch before the last line.
std::string Build(const Golden& g)
{
    const AudioCommandSet& s = *g.set;
    const std::string b = g.builder;
    if (b == "Mute")
        return s.Mute(g.form, g.value);
    if (b == "Channel")
        return s.Channel(g.form, g.value);
    if (b == "Volume")
        return s.Volume(g.form, g.value);
    if (b == "MicGain")
        return s.MicGain(g.form, g.mic);
    if (b == "SideTone")
        return s.SideTone(g.form, g.value);
    return s.RingMute(g.form, g.value);
}

// The tests that loop over the sets take them from here; a new set is covered by them only once it
// is listed.
const AudioCommandSet* const kSets[] = {&AUDIO_SET_A, &AUDIO_SET_B, &AUDIO_SET_C, &AUDIO_SET_D};

TEST(AudioCommandSets, BuildTheGoldenTexts)
{
    const auto T = AUDIO_CMD_TEST, R = AUDIO_CMD_READ, S = AUDIO_CMD_SET;
    // An empty text means the set has no such command: channel 3 is refused by sets A and B, and
    // set C has no set form for channel 1. MicGain differs by set too: A and D send the first two
    // gains, {2, 9, 4} giving "2,9", while B and C put a fixed 1 in front of the last two, {2,
    // 100, 200} giving "1,100,200".
    const std::vector<Golden> rows = {
        {&AUDIO_SET_A, "Channel", T, 0, {}, "at+jaudch=?"},
        {&AUDIO_SET_A, "Channel", R, 0, {}, "at+jaudch?"},
        {&AUDIO_SET_A, "Channel", S, 0, {}, "at+jaudch=0"},
        {&AUDIO_SET_A, "Channel", S, 1, {}, "at+jaudch=1"},
        {&AUDIO_SET_A, "Channel", S, 2, {}, "at+jaudch=2"},
        {&AUDIO_SET_A, "Channel", S, 3, {}, ""},
        {&AUDIO_SET_B, "Channel", T, 0, {}, "AT+JAUDPATH=?"},
        {&AUDIO_SET_B, "Channel", R, 0, {}, "AT+JAUDPATH?"},
        {&AUDIO_SET_B, "Channel", S, 0, {}, "AT+JAUDPATH=0"},
        {&AUDIO_SET_B, "Channel", S, 2, {}, "AT+JAUDPATH=2"},
        {&AUDIO_SET_B, "Channel", S, 3, {}, ""},
        {&AUDIO_SET_B, "Channel", S, -1, {}, ""},
        {&AUDIO_SET_C, "Channel", T, 0, {}, "AT+JDAI=?"},
        {&AUDIO_SET_C, "Channel", R, 0, {}, "AT+JDAI?"},
        {&AUDIO_SET_C, "Channel", S, 1, {}, ""},
        {&AUDIO_SET_D, "Channel", T, 0, {}, "AT+JAUDMOD=?"},
        {&AUDIO_SET_D, "Channel", R, 0, {}, "AT+JAUDMOD?"},
        {&AUDIO_SET_D, "Channel", S, 1, {}, "AT+JAUDMOD=1"},
        {&AUDIO_SET_A, "MicGain", T, 0, {}, "AT+JMIC=?"},
        {&AUDIO_SET_A, "MicGain", R, 0, {}, "AT+JMIC?"},
        {&AUDIO_SET_A, "MicGain", S, 0, {2, 9, 4}, "AT+JMIC=2,9"},
        {&AUDIO_SET_D, "MicGain", S, 0, {-1, 7, 0}, "AT+JMIC=-1,7"},
        {&AUDIO_SET_B, "MicGain", S, 0, {2, 100, 200}, "AT+JMIC=1,100,200"},
        {&AUDIO_SET_C, "MicGain", S, 0, {0, 5, 6}, "AT+JMIC=1,5,6"},
        {&AUDIO_SET_B, "Volume", S, -5, {}, "AT+CLVL=-5"},
        {&AUDIO_SET_C, "Volume", S, 7, {}, "AT+CLVL=7"},
        {&AUDIO_SET_D, "SideTone", S, -450, {}, "AT+JSIDET=-450"},
        {&AUDIO_SET_A, "RingMute", S, 1, {}, "AT+CALM=1"},
        {&AUDIO_SET_A, "Mute", S, 0, {}, "AT+CMUT=0"},
        {&AUDIO_SET_D, "Mute", S, 1, {}, "AT+CMUT=1"},
        {&AUDIO_SET_B, "Mute", S, 2, {}, ""},
    };
    for (const Golden& g : rows) {
        // The trace does not hold the value; rows that differ only in it are told apart by the
        // texts in the failure message.
        SCOPED_TRACE(std::string(g.set->name) + " " + g.builder + " form " + std::to_string(g.form));
        EXPECT_EQ(Build(g), g.text);
    }
}

// Channel is missing from the table because its test and read texts differ from set to set.
TEST(AudioCommandSets, SharedCommandsReadTheSameInEverySet)
{
    struct Shared {
        const char* builder;
        const char* test;
        const char* read;
    };
    const Shared shared[] = {{"Mute", "AT+CMUT=?", "AT+CMUT?"},     {"Volume", "AT+CLVL=?", "AT+CLVL?"},
                             {"MicGain", "AT+JMIC=?", "AT+JMIC?"},  {"SideTone", "AT+JSIDET=?", "AT+JSIDET?"},
                             {"RingMute", "AT+CALM=?", "AT+CALM?"}};
    for (const AudioCommandSet* set : kSets)
        for (const Shared& s : shared) {
            SCOPED_TRACE(std::string(set->name) + " " + s.builder);
            // The trailing empty text only fills the row; Build does not read it, and the expected
            // text comes from the Shared entry.
            EXPECT_EQ(Build({set, s.builder, AUDIO_CMD_TEST, 0, {}, ""}), s.test);
            EXPECT_EQ(Build({set, s.builder, AUDIO_CMD_READ, 0, {}, ""}), s.read);
        }
}

TEST(AudioCommandSets, AFormOutsideTheThreeGivesEmptyText)
{
    for (const AudioCommandSet* set : kSets)
        for (const char* builder : {"Mute", "Channel", "Volume", "MicGain", "SideTone", "RingMute"})
            for (int form : {3, -1}) {
                SCOPED_TRACE(std::string(set->name) + " " + builder + " form " + std::to_string(form));
                // Value 1 does give a text in the set form, such as "at+jaudch=1" for set A, so
                // there the empty result comes from the form and not from a refused value.
                EXPECT_EQ(Build({set, builder, form, 1, {1, 1, 1}, ""}), "");
            }
}

// Family 0 gets set A for both lines tried. In family 1 the line decides: 0 gives C, 2 gives D,
// and the others tried, even 7 and -1, give B. The remaining families, including the unknown 5 and
// -1, fall back to C.
TEST(AudioCommandSets, TheModuleFamilyAndLineChooseTheSet)
{
    struct Row {
        int family, subtype;
        const AudioCommandSet* set;
    };
    const Row rows[] = {
        {0, 0, &AUDIO_SET_A}, {0, 2, &AUDIO_SET_A},  {1, 0, &AUDIO_SET_C}, {1, 1, &AUDIO_SET_B},
        {1, 2, &AUDIO_SET_D}, {1, 7, &AUDIO_SET_B},  {1, -1, &AUDIO_SET_B}, {2, 0, &AUDIO_SET_C},
        {2, 2, &AUDIO_SET_C}, {5, 1, &AUDIO_SET_C}, {-1, 1, &AUDIO_SET_C},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("family " + std::to_string(r.family) + " subtype " + std::to_string(r.subtype));
        // Compares addresses, so the function has to return the shared set objects themselves and
        // not copies with equal contents.
        EXPECT_EQ(GetAudioCommandSet(r.family, r.subtype), r.set);
    }
}

}  // namespace
}  // namespace corv
