// The audio settings of the voice pages: field ranges per module, the readers of the audio replies, and the
// read-back of the audio settings from the simulated module of each family and line.
#include "orvanta/messaging/voice/audio_settings.h"

#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/voice_module.h"

#include <gtest/gtest.h>

#include <climits>

#include <map>
#include <string>
#include <vector>

namespace corv {
namespace {

TEST(AudioFieldRanges, FollowTheModule)
{
    struct Row {
        int family, subtype;
        NumFieldRange volume, sideTone, mic;
        bool mic2Shown, channels;
    };
    const Row rows[] = {
        {0, 0, {0, 100, 50, 1}, {0, 255, 127, 1}, {0, 15, 7, 1}, false, true},
        {1, 0, {0, 7, 3, 1}, {0, 65535, 32767, 1}, {0, 65535, 32767, 1}, true, false},
        {1, 1, {0, 7, 3, 1}, {0, 65535, 32767, 1}, {0, 65535, 32767, 10}, true, true},
        {1, 2, {0, 100, 50, 1}, {-450, 200, 0, 1}, {0, 15, 7, 1}, false, true},
    };
    auto same = [](const NumFieldRange& a, const NumFieldRange& b) {
        return a.min == b.min && a.max == b.max && a.start == b.start && a.step == b.step;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("family " + std::to_string(r.family) + " subtype " + std::to_string(r.subtype));
        const AudioFieldRanges got = AudioRangesFor(r.family, r.subtype);
        EXPECT_TRUE(same(got.volume, r.volume));
        EXPECT_TRUE(same(got.sideTone, r.sideTone));
        EXPECT_TRUE(same(got.mic, r.mic));
        EXPECT_EQ(got.mic2Shown, r.mic2Shown);
        EXPECT_EQ(got.channelButtonsEnabled, r.channels);
        EXPECT_EQ(got.mic2.has_value(), r.family == 1);
    }
}

// Reads the number at the front of the text and ignores what follows, so "7dB" is 7. Leading
// blanks are skipped, a text that starts with anything else gives 0, and a number too large for
// int stops at INT_MAX.
TEST(AudioReplies, LeadingNumbers)
{
    const std::pair<const char*, int> rows[] = {{"50", 50},   {"7dB", 7},     {"", 0},  {"x1", 0},
                                                {"-450", -450}, {"\"3\"", 0}, {" 12", 12}, {"99999999999", INT_MAX}};
    for (const auto& [text, value] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AudioFieldNumber(text), value);
    }
}

// A value counts only when its tag begins a line and the line has ended. An echoed command before
// it does no harm, but the same tag inside a quoted message text is not taken. A tag without a
// number gives no value rather than 0, so callers can tell the two apart.
TEST(AudioReplies, TaggedValues)
{
    struct Row {
        const char* reply;
        const char* tag;
        std::optional<int> value;
    };
    const Row rows[] = {
        {"AT+CLVL?\r\n+CLVL: 3\r\n\r\nOK\r\n", "+CLVL:", 3},
        {"+CLVL: 9\r\nOK\r\n", "+CLVL:", 9},
        {"+JAUDMOD: 1\r\nOK\r\n", "+JAUDMOD:", 1},
        {"+JSIDET: 32767\r\nOK\r\n", "+JSIDET:", 32767},
        {"+CLVL:\r\nOK\r\n", "+CLVL:", std::nullopt},
        {"ERROR\r\n", "+CLVL:", std::nullopt},
        {"+CLVL: 3", "+CLVL:", std::nullopt},  // no line end yet
        {"+CMGR: \"+CLVL: 4\"\r\nOK\r\n", "+CLVL:", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        EXPECT_EQ(ReadTaggedValue(r.reply, r.tag), r.value);
    }
}

// The first value of the reply counts from 1 and is stored from 0, so 1, 2 and 3 become io 0, 1
// and 2. The values after it are stored as they come.
TEST(AudioReplies, DigitalAudioInterface)
{
    auto full = ReadDaiReply("AT+JDAI?\r\n+JDAI: 1,0,0,4,0\r\nOK\r\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->io, 0);
    EXPECT_EQ(full->mode, 0);
    EXPECT_EQ(full->fsync, 0);
    EXPECT_EQ(full->clock, 4);
    EXPECT_EQ(full->format, 0);

    auto single = ReadDaiReply("+JDAI: 2\r\nOK\r\n");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->io, 1);
    // With only the first value in the reply, none of the other four may test as true.
    EXPECT_FALSE(single->mode || single->fsync || single->clock || single->format);

    auto three = ReadDaiReply("+JDAI: 3,1,1\r\nOK\r\n");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->io, 2);
    EXPECT_EQ(three->mode, 1);
    EXPECT_EQ(three->fsync, 1);
    EXPECT_FALSE(three->clock || three->format);

    // A tag with no first value gives no result at all, unlike a reply that merely lacks the later
    // values.
    EXPECT_FALSE(ReadDaiReply("+JDAI:\r\nOK\r\n"));
    // A first value far below the range stays at the bottom of it instead of wrapping round.
    EXPECT_EQ(ReadDaiReply("+JDAI: -99999999999999\r\nOK\r\n")->io, INT_MIN);
    EXPECT_FALSE(ReadDaiReply("ERROR\r\n"));
}

// The read-back against the simulated module: which commands go out and which values reach the fields.
struct Readback {
    const char* name;
    int family, subtype;
    std::map<std::string, std::string> audio;  // module values that differ from its defaults
    // Patterns of the commands the module is made to fail, which is why the row below escapes the
    // plus and the question mark.
    std::vector<std::string> failing;
    std::vector<std::string> commands;
    int channel;                        // the channel button marked, -1 none
    std::map<int, int> reported;        // field -> value
    int result;
};

// Each row lists the complete exchange: ATE1, the test and read forms of the channel command, then
// volume, microphone gain and side tone. Values a row does not set come from the simulated module,
// such as volume 5 and side tone 127. In the last row the gain command fails, so the side tone is
// never asked for, while the channel and the volume stay reported.
TEST(AudioReadback, ReadsTheSettingsOfEachModule)
{
    const std::vector<Readback> rows = {
        {"family 0", 0, 0, {{"+JAUDCH", "2"}, {"+JMIC", "2,11"}}, {},
         {"ATE1", "at+jaudch=?", "at+jaudch?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}, 2,
         {{AUDIO_VOLUME, 5}, {AUDIO_MIC, 2}, {AUDIO_SIDE_TONE, 127}}, SAW_OK},
        {"family 1 line 1: two gains", 1, 1, {{"+JMIC", "1,300,400"}}, {},
         {"ATE1", "AT+JAUDPATH=?", "AT+JAUDPATH?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}, 1,
         {{AUDIO_VOLUME, 5}, {AUDIO_MIC, 300}, {AUDIO_MIC2, 400}, {AUDIO_SIDE_TONE, 127}}, SAW_OK},
        {"family 1 line 0 skips the channel reply", 1, 0, {{"+JMIC", "1,300"}}, {},
         {"ATE1", "AT+JDAI=?", "AT+JDAI?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}, -1,
         {{AUDIO_VOLUME, 5}, {AUDIO_MIC, 300}, {AUDIO_SIDE_TONE, 127}}, SAW_OK},
        {"family 1 line 2: the gain of the marked channel", 1, 2,
         {{"+JAUDMOD", "2"}, {"+JMIC", "4,5,6"}, {"+JSIDET", "-300"}}, {},
         {"ATE1", "AT+JAUDMOD=?", "AT+JAUDMOD?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}, 2,
         {{AUDIO_VOLUME, 5}, {AUDIO_MIC, 6}, {AUDIO_SIDE_TONE, -300}}, SAW_OK},
        {"an error ends the read-back, earlier values stay", 0, 0, {}, {R"(AT\+JMIC\?)"},
         {"ATE1", "at+jaudch=?", "at+jaudch?", "AT+CLVL?", "AT+JMIC?"}, 1, {{AUDIO_VOLUME, 5}}, SAW_ERROR},
    };
    for (const Readback& r : rows) {
        SCOPED_TRACE(r.name);
        // A new rig and module for each row keep the recorded commands and changed values of one
        // row out of the next.
        testing::SimRig rig;
        ASSERT_TRUE(rig.ok());
        modemsim::VoiceModule module;
        for (const auto& [k, v] : r.audio)
            module.audio[k] = v;
        module.failing = r.failing;
        module.Install(*rig.sim);

        // A non-zero flag lets the read-back run; the cancel test below starts it at 0.
        RunningFlag busy{1};
        // Starts at "none marked", so a row that expects -1 shows that no channel was selected.
        int channel = -1;
        std::map<int, int> reported;
        AudioReadbackDeps d;
        d.channel = &rig.channel;
        d.running = &busy;
        d.set = GetAudioCommandSet(r.family, r.subtype);
        d.family = r.family;
        d.family1Subtype = r.subtype;
        d.selectChannel = [&](int c) { channel = c; };
        // Reads the same variable that selectChannel writes, so the gain step sees the channel
        // marked earlier in the run. With channel 2 marked, "4,5,6" gives the gain 6, counting
        // from 0.
        d.selectedChannel = [&] { return channel; };
        d.report = [&](int field, int value) { reported[field] = value; };
        EXPECT_EQ(RunAudioReadback(d), r.result);
        EXPECT_EQ(rig.sim->Commands(), r.commands);
        EXPECT_EQ(channel, r.channel);
        // The whole map is compared, so a field reported without being expected fails the row as
        // well as a missing one.
        EXPECT_EQ(reported, r.reported);
    }
}

// The flag is 0 before the start, so the run has to end as cancelled. The three callbacks are left
// unset here, and the run must return without needing them.
TEST(AudioReadback, ACancelledReadbackStopsAtOnce)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::VoiceModule module;
    module.Install(*rig.sim);
    RunningFlag busy{0};
    AudioReadbackDeps d;
    d.channel = &rig.channel;
    d.running = &busy;
    d.set = &AUDIO_SET_A;
    EXPECT_EQ(RunAudioReadback(d), SAW_CANCELLED);
}

}  // namespace
}  // namespace corv
