/*
 * Runs the home page's command sequences against a simulated modem and checks what was sent and
 * what the user was shown. A HomeModuleProfile sets how the module answers, HomeModule installs
 * those answers in the simulator, and RunHomeSequence sends the steps and reports to a
 * RecordingSink. The tests then compare the simulator's command log with an exact transcript, and
 * the sink's labels, notes and messages with the expected ones. Initialisation, information
 * queries and the shorter check sequence are covered this way, followed by direct tests of the
 * reply parsers. The profile has to be complete before the module is built from it and installed,
 * and that before the run starts.
 */
#include "orvanta/core/home_sequences.h"

#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/databases/apn_lookup.h"
#include "orvanta/databases/tests/apn_fixture.h"
#include "tools/modem-sim/home_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corv {
namespace {

using modemsim::HomeModule;
using modemsim::HomeModuleProfile;
using modemsim::SimCardState;
using testing::SimRig;

// Keeps all that a sequence reports, so that a test can compare it after the run. The callbacks go
// through one lock; the public members are read without it, which is sound only once the run has
// returned.
class RecordingSink : public HomeSink {
public:
    void Note(const std::string& text) override
    {
        // A note is stored twice: in the plain list for HasNote and as a mark for Trail. Prompts
        // are kept only as marks.
        Locked([&] {
            notes.push_back(text);
            Mark("note: " + text);
        });
    }
    void SetPrompt(const std::string& text) override { Locked([&] { Mark("prompt: " + text); }); }
    // A later text for the same label replaces the earlier one, so a test sees the final state
    // only.
    void SetLabel(int id, const std::string& text) override { Locked([&] { labels[id] = text; }); }
    void Message(const std::string& text) override { Locked([&] { messages.push_back(text); }); }
    void SignalFromCsq(int family, int csq) override { Locked([&] { signal = {family, csq}; }); }
    void SetSignalLevel(int level) override { Locked([&] { level_ = level; }); }
    void ModuleIdentified(const ModuleIdentity& identity) override { Locked([&] { identified.push_back(identity); }); }
    void ModelMismatch() override { Locked([&] { ++mismatches; }); }
    void SetProgress(int percent) override { Locked([&] { progress.push_back(percent); }); }

    bool HasNote(const std::string& text) const
    {
        for (const auto& n : notes)
            if (n == text)
                return true;
        return false;
    }

    std::vector<std::string> notes;
    std::map<int, std::string> labels;
    std::vector<std::string> messages;
    std::pair<int, int> signal{-1, -1};
    // Stays -1 when the run stops before it sets a level, which the check cases use to tell "not
    // set" from level 0.
    int level_ = -1;
    std::vector<ModuleIdentity> identified;
    int mismatches = 0;
    std::vector<int> progress;
    // The number of commands the module took so far: set, the notes and prompts are kept in their place among
    // the commands (Trail).
    std::function<std::size_t()> commandsSoFar;
    // The number is how many commands the module had taken when the text was shown, so 0 means
    // before the first one.
    std::vector<std::pair<std::size_t, std::string>> marks;

private:
    // Runs with the lock already held and must not take it again, as std::mutex is not recursive.
    // For the same reason commandsSoFar must not call back into this sink.
    void Mark(std::string text)
    {
        if (commandsSoFar)
            marks.emplace_back(commandsSoFar(), std::move(text));
    }
    template <class F>
    void Locked(F f)
    {
        std::lock_guard lock(m_lock);
        f();
    }
    std::mutex m_lock;
};

// The commands the module took, each after the notes and prompts shown before it was sent.
std::vector<std::string> Trail(const RecordingSink& sink, const std::vector<std::string>& commands)
{
    // Merges the two lists by count. A mark with count 1 goes after the first command and before
    // the second. The outer loop runs one step past the last command so that notes shown after it
    // are still added, and marks with the same count keep their order.
    std::vector<std::string> trail;
    auto mark = sink.marks.begin();
    for (std::size_t i = 0; i <= commands.size(); ++i) {
        for (; mark != sink.marks.end() && mark->first <= i; ++mark)
            trail.push_back(mark->second);
        if (i < commands.size())
            trail.push_back(commands[i]);
    }
    return trail;
}

// The commands of a complete initialisation, with the URC-port command (if any) and the EPS query of
// family 2.
std::vector<std::string> InitTranscript(const std::string& urc, bool eps, std::vector<std::string> afterIpr = {})
{
    // afterIpr holds the extra commands of a module that has to be given a fixed baud rate; they
    // come straight after the query that shows the need.
    std::vector<std::string> t = {"AT", "ATV1", "ATE1", "AT+CMEE=2", "AT+IPR?"};
    t.insert(t.end(), afterIpr.begin(), afterIpr.end());
    // ATI is sent twice: the first fills the module labels, the second identifies the family. The
    // URC-port command follows because it depends on that identity.
    for (const char* c : {"ATI", "AT+GSN", "ATI"})
        t.push_back(c);
    if (!urc.empty())
        t.push_back(urc);
    for (const char* c : {"AT+CPIN?", "AT+CIMI", "AT+JCCID", "AT+CSQ", "AT+CREG?", "AT+CGREG?", "AT+COPS?"})
        t.push_back(c);
    if (eps)
        t.push_back("AT+CEREG?");
    return t;
}

// Two spellings of the same setting: the first for families 1 and 2 in general, the second for
// subtype 2 of family 1.
const std::string kUrcUart = "AT+JURCCFG=\"URCPORT\",\"uart1\"";
const std::string kUrcUartPv = "AT+JCFG=\"URC/PORT\",1,\"uart1\"";

struct InitCase {
    const char* name;
    // What the user selected, as opposed to identity, which is what the module turns out to be.
    // The two differ in the mismatch case.
    int chosenFamily;
    // Called before the module is built, so it may change single fields or replace the whole
    // profile, and may also alter the simulator itself.
    std::function<void(HomeModuleProfile&, modemsim::ModemSim&)> setup;
    std::vector<std::string> transcript;
    std::map<int, std::string> labels;  // labels checked after the run
    std::string message;                // empty: the run completes
    ModuleIdentity identity;
    int mismatches = 0;
    std::vector<std::string> notes;     // notes that must appear
};


std::vector<std::string> Repeat(const std::string& command, int times)
{
    return std::vector<std::string>(static_cast<std::size_t>(times), command);
}

// The cases change one thing at a time against a normal run, so each transcript shows where that
// change makes the sequence stop, repeat or go on.
std::vector<InitCase> InitCases()
{
    // The inner lambda captures the numbers by value because it is stored in the case and runs
    // long after this call has ended.
    auto family = [](int f, int s) {
        return [f, s](HomeModuleProfile& p, modemsim::ModemSim&) { p = HomeModuleProfile::Family(f, s); };
    };
    std::vector<InitCase> cases;
    cases.push_back({"NoAnswer", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim& sim) {
                         // Echo is switched off as well, so nothing at all comes back. The run
                         // then sends AT ten times before it gives up.
                         p.silent = {"AT"};
                         sim.SetEcho(false);
                     },
                     Repeat("AT", 10), {}, "Fail to AT SYNC!", {}, 0,
                     {"/* No OK return after 10 times, will pop out error message of SYNC fail, you may check below "
                      "settings are correct and then connect to module again: \r\n 1.the module power on normally "
                      "\r\n 2.serial port cable is connected\r\n 3.the baudrate in serial port parameter set is the "
                      "same with module */"}});
    cases.push_back({"NumericResultCodes", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim& sim) {
                         // The module first answers with numeric codes. The opening AT must be
                         // accepted in that form, and the rest of the transcript is the same as in
                         // a normal run.
                         p = HomeModuleProfile::Family(0, 0);
                         sim.SetVerbose(false);
                     },
                     InitTranscript("", false), {{kHomeLabelOperator, "Corvnet"}}, "", {0, 0}, 0, {}});
    cases.push_back({"AutoBaud", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) {
                         // A reported rate of 0 makes the run set 115200 and save it with AT&W
                         // before it goes on.
                         p = HomeModuleProfile::Family(0, 0);
                         p.ipr = "0";
                     },
                     InitTranscript("", false, {"AT+IPR=115200", "AT&W"}), {}, "", {0, 0}, 0, {}});
    cases.push_back({"Family0Subtype0", 0, family(0, 0), InitTranscript("", false),
                     {{kHomeLabelManufacturer, "Corvane Wireless"},
                      {kHomeLabelModule, "CM200"},
                      {kHomeLabelFirmware, "CM200H03A07"},
                      {kHomeLabelImsi, "262011234567890"},
                      {kHomeLabelIccid, "89490200001234567890"},
                      {kHomeLabelNetwork, "Registered"},
                      {kHomeLabelGprs, "Registered"}},
                     "", {0, 0}, 0, {}});
    cases.push_back({"Family0Subtype1", 0, family(0, 1), InitTranscript("", false), {}, "", {0, 1}, 0, {}});
    cases.push_back({"Family1Subtype0", 1, family(1, 0), InitTranscript(kUrcUart, false), {}, "", {1, 0}, 0, {}});
    cases.push_back({"Family1Subtype1", 1, family(1, 1), InitTranscript(kUrcUart, false), {}, "", {1, 1}, 0, {}});
    cases.push_back({"Family1Subtype2", 1, family(1, 2), InitTranscript(kUrcUartPv, false), {}, "", {1, 2}, 0, {}});
    cases.push_back({"Family2", 2, family(2, 0), InitTranscript(kUrcUart, true), {}, "", {2, 0}, 0, {}});
    // The commands follow the chosen family 0, so there is neither a URC-port command nor an EPS
    // query, although the module is identified as family 2. The mismatch is reported once and the
    // run still completes.
    cases.push_back({"WrongFamilyWarnsAndGoesOn", 0, family(2, 0), InitTranscript("", false), {}, "", {2, 0}, 1, {}});
    cases.push_back({"SimAbsent", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) { p.sim = SimCardState::Absent; },
                     {"AT", "ATV1", "ATE1", "AT+CMEE=2", "AT+IPR?", "ATI", "AT+GSN", "ATI", "AT+CPIN?"}, {},
                     "SIM is not ready!", {0, 0}, 0, {"/* Make sure SIM card is inserted */"}});
    cases.push_back({"SimPin", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) { p.sim = SimCardState::PinLocked; },
                     {"AT", "ATV1", "ATE1", "AT+CMEE=2", "AT+IPR?", "ATI", "AT+GSN", "ATI", "AT+CPIN?"}, {},
                     "SIM is not ready!", {0, 0}, 0, {}});
    {
        // The commands before registration appear once; only the pair of registration queries
        // below is repeated.
        std::vector<std::string> t = {"AT",       "ATV1",     "ATE1",     "AT+CMEE=2", "AT+IPR?", "ATI",
                                      "AT+GSN",   "ATI",      "AT+CPIN?", "AT+CIMI",   "AT+JCCID", "AT+CSQ"};
        // Both queries are sent in each round, even though the GPRS one reports success every
        // time. After five rounds the run stops, so AT+COPS? does not appear.
        for (int i = 0; i < 5; ++i) {
            t.push_back("AT+CREG?");
            t.push_back("AT+CGREG?");
        }
        cases.push_back({"NotRegisteredFiveTimes", 0,
                         [](HomeModuleProfile& p, modemsim::ModemSim&) { p.creg = {"2"}; },
                         t, {{kHomeLabelNetwork, "Not registered"}, {kHomeLabelGprs, "Registered"}},
                         "Fail to register the network !", {0, 0}, 0,
                         {"/* Make sure the Antenna is connected and the network is normal */ "}});
    }
    cases.push_back({"RegisteredAfterDenial", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) { p.creg = {"3", "5"}; },
                     [] {
                         // The first round answers 3, denied, and the second 5, registered. That
                         // adds one more pair of queries before the operator query, and the label
                         // ends on the later answer.
                         auto t = InitTranscript("", false);
                         auto at = std::find(t.begin(), t.end(), "AT+COPS?");
                         t.insert(at, {"AT+CREG?", "AT+CGREG?"});
                         return t;
                     }(),
                     {{kHomeLabelNetwork, "Registered"}}, "", {0, 0}, 0, {}});
    // A reply without a name is no failure. The comparison can't tell an emptied label from one
    // that was not set, as reading the map creates an empty text.
    cases.push_back({"OperatorWithoutName", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) { p.cops = "+COPS: 0"; },
                     InitTranscript("", false), {{kHomeLabelOperator, ""}}, "", {0, 0}, 0, {}});
    // An unrecognised revision gives the identity -1, -1 and must not count as a mismatch.
    cases.push_back({"UnknownModuleGoesOn", 0,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) { p.revision = "unknown"; },
                     InitTranscript("", false), {{kHomeLabelFirmware, "unknown"}}, "", {-1, -1}, 0, {}});
    cases.push_back({"Family2EpsFailure", 2,
                     [](HomeModuleProfile& p, modemsim::ModemSim&) {
                         // The EPS query is the last command, so the transcript is complete and
                         // only the message and the result show the failure.
                         p = HomeModuleProfile::Family(2, 0);
                         p.failing = {R"(AT\+CEREG\?)"};
                     },
                     InitTranscript(kUrcUart, true), {}, "Fail to query current EPS Network Registration Status!",
                     {2, 0}, 0, {}});
    // Each step refused by the module: the run stops at it with the step's own message. Only a refused AT&W
    // is noted and passed over.
    {
        const std::vector<std::string> all = InitTranscript("", false);
        // The commands of a whole run up to the first sending of the given one.
        auto upTo = [](const std::string& last, std::vector<std::string> afterIpr = {}) {
            // Finds the first match, so upTo("ATI") ends at the first of the two. The command must
            // be in the transcript, otherwise the erase would start past the end.
            std::vector<std::string> t = InitTranscript("", false, std::move(afterIpr));
            t.erase(std::find(t.begin(), t.end(), last) + 1, t.end());
            return t;
        };
        // The command is a pattern, hence the escaped plus and question marks in the callers. With
        // the default rate the module needs no baud rate commands; "0" makes the run send them so
        // that they can be refused.
        auto refusing = [](std::string command, std::string ipr = "115200") {
            return [command, ipr](HomeModuleProfile& p, modemsim::ModemSim&) {
                p.failing = {command};
                p.ipr = ipr;
            };
        };
        cases.push_back({"ResponseFormatRefused", 0, refusing("ATV1"), {"AT", "ATV1"}, {},
                         "Fail to set the response format!", {}, 0, {"/* Use ATV1 to set the response format */"}});
        cases.push_back({"EchoModeRefused", 0, refusing("ATE1"), upTo("ATE1"), {}, "Fail to enable echo mode!", {},
                         0, {"/* Use ATE1 to enable echo mode */"}});
        cases.push_back({"VerboseResultCodesRefused", 0, refusing(R"(AT\+CMEE=2)"), upTo("AT+CMEE=2"), {},
                         "Fail to enable result code and use verbose values!", {}, 0,
                         {"/* Use AT+CMEE=2 to enable result code and use verbose values */"}});
        cases.push_back({"BaudRateQueryRefused", 0, refusing(R"(AT\+IPR\?)"), upTo("AT+IPR?"), {},
                         "Fail to get the module baudrate mode!", {}, 0, {}});
        cases.push_back({"FixedBaudRateRefused", 0, refusing(R"(AT\+IPR=115200)", "0"),
                         upTo("AT+IPR=115200", {"AT+IPR=115200"}), {}, "Fail to set the module baudrate!", {}, 0,
                         {}});
        // Here the whole sequence follows the refused AT&W and the run ends well, with only a note
        // left behind.
        cases.push_back({"BaudRateSaveRefusedGoesOn", 0, refusing("AT&W", "0"),
                         InitTranscript("", false, {"AT+IPR=115200", "AT&W"}), {{kHomeLabelOperator, "Corvnet"}}, "",
                         {0, 0}, 0, {"/* Fail to save baudrate parameter */ "}});
        cases.push_back({"ModuleInformationRefused", 0, refusing("ATI"), upTo("ATI"), {},
                         "Fail to get module information!", {}, 0,
                         {"/* Use ATI to get module information of Manufacturer ID, Device module and Firmware "
                          "version */"}});
        cases.push_back({"ImeiRefused", 0, refusing(R"(AT\+GSN)"), upTo("AT+GSN"), {},
                         "Fail to query the IMEI of SIM card!", {}, 0,
                         {"/* Use AT+GSN to query the IMEI of module */"}});
        // ATI still works, so the module label is filled, but AT+GSN is then answered without its
        // echo. The reply counts as a failure although the module did not refuse the command.
        cases.push_back({"ImeiAnsweredWithoutItsEcho", 0,
                         [](HomeModuleProfile& p, modemsim::ModemSim&) { p.echoOffAfter = "ATI"; }, upTo("AT+GSN"),
                         {{kHomeLabelModule, "CM100"}}, "Fail to query the IMEI of SIM card!", {}, 0, {}});
        cases.push_back({"SimStatusRefused", 0, refusing(R"(AT\+CPIN\?)"), upTo("AT+CPIN?"), {},
                         "SIM is not ready!", {0, 0}, 0, {"/* Make sure SIM card is unlocked */"}});
        cases.push_back({"ImsiRefused", 0, refusing(R"(AT\+CIMI)"), upTo("AT+CIMI"), {},
                         "Fail to query the IMSI of SIM card!", {0, 0}, 0, {}});
        cases.push_back({"IccidRefused", 0, refusing(R"(AT\+JCCID)"), upTo("AT+JCCID"), {},
                         "Fail to query ICCID number of SIM card!", {0, 0}, 0, {}});
        {
            // The transcript ends with the first AT+CSQ and four more are added, which makes five
            // tries.
            std::vector<std::string> t = upTo("AT+CSQ");
            t.insert(t.end(), 4, "AT+CSQ");
            cases.push_back({"SignalQualityRefusedFiveTimes", 0, refusing(R"(AT\+CSQ)"), t, {},
                             "Fail to query current signal quality!", {0, 0}, 0,
                             {"/* Use AT+CSQ to query current signal quality */"}});
        }
        // For family 0 the operator query is the last command, so the full transcript is expected
        // here as well.
        cases.push_back({"NetworkOperatorRefused", 0, refusing(R"(AT\+COPS\?)"), all, {},
                         "Fail to query current network operator!", {0, 0}, 0, {}});
    }
    return cases;
}

class HomeInitTest : public ::testing::TestWithParam<InitCase> {};

// Runs one row from start to end. The transcript must match exactly, while labels and notes are
// checked only where the row lists them.
TEST_P(HomeInitTest, TranscriptLabelsAndMessage)
{
    const InitCase& c = GetParam();
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    HomeModuleProfile profile;
    c.setup(profile, *rig.sim);
    HomeModule module(profile);
    module.Install(*rig.sim);

    RecordingSink sink;
    HomeSettings settings;
    settings.family = c.chosenFamily;
    // Any run needs this flag set to 1; clearing it during the run is how a sequence is cancelled.
    RunningFlag busy{1};
    const HomeRunResult r = RunHomeSequence(rig.channel, &busy, sink, settings, HomeInitSteps());

    EXPECT_EQ(rig.sim->Commands(), c.transcript);
    for (const auto& [id, text] : c.labels)
        EXPECT_EQ(sink.labels[id], text) << "label " << id;
    for (const auto& note : c.notes)
        EXPECT_TRUE(sink.HasNote(note)) << note;
    EXPECT_EQ(sink.mismatches, c.mismatches);
    // The identification is the second ATI: a run stopped before it identifies nothing.
    if (std::count(c.transcript.begin(), c.transcript.end(), "ATI") == 2) {
        ASSERT_EQ(sink.identified.size(), 1u);
        EXPECT_EQ(sink.identified[0], c.identity);
    }
    if (c.message.empty()) {
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(sink.messages.empty());
    } else {
        // The whole list is compared, so a second message after the first failure would be caught
        // too.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.message});
    }
}

// GoogleTest builds the test names from these, so each has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, HomeInitTest, ::testing::ValuesIn(InitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A URC-port command that is never answered fails silently; the run stops at the next checkpoint with the
// message of that step, not with one about the SIM that answered READY.
TEST(HomeInit, SilentFailureIsReportedUnderItsOwnName)
{
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    HomeModuleProfile profile = HomeModuleProfile::Family(1, 0);
    // The pattern covers the command with whichever port it names, so it stays unanswered.
    profile.silent = {R"(AT\+JURCCFG=.*)"};
    HomeModule module(profile);
    module.Install(*rig.sim);
    RecordingSink sink;
    HomeSettings settings;
    settings.family = 1;
    RunningFlag busy{1};
    const HomeRunResult r = RunHomeSequence(rig.channel, &busy, sink, settings, HomeInitSteps());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Fail to set the URC port!"});
    // The failed URC-port command does not stop the run at once: AT+CPIN? is still sent and
    // answered, and only then is the earlier failure reported.
    EXPECT_EQ(rig.sim->Commands().back(), "AT+CPIN?");
}

TEST(HomeInit, CancelEndsTheRunWithoutMessage)
{
    // The module outlives the rig: the cancelled run leaves a registration query that the simulator's thread
    // may still be answering, with the module's rows, until the rig stops it.
    HomeModuleProfile profile;
    // The module stays unregistered, so the sequence keeps repeating its queries and gives the
    // other thread time to cancel.
    profile.creg = {"2"};
    HomeModule module(profile);
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    module.Install(*rig.sim);
    RecordingSink sink;
    RunningFlag busy{1};
    // Twelve commands lead up to and include AT+CSQ, so 14 means the first pair of registration
    // queries has been taken. If that count is not reached in 30 seconds the flag stays set, and
    // the checks below fail instead of the test hanging.
    std::thread stopper([&] {
        // Cancel once the registration cycles are running.
        if (rig.sim->WaitForCommands(14, std::chrono::seconds(30)))
            busy = 0;
    });
    const HomeRunResult r = RunHomeSequence(rig.channel, &busy, sink, HomeSettings{}, HomeInitSteps());
    stopper.join();
    // A cancelled run is neither a success nor an error the user has to be told about.
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(sink.messages.empty());
}

// ---- Information queries -------------------------------------------------------------------------------

TEST(HomeInfo, ModuleRegistrationAndSim)
{
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    HomeModuleProfile profile = HomeModuleProfile::Family(1, 1);
    profile.creg = {"3"};
    profile.cops = "+COPS: 0,0,\"Corv Mobile\",7";
    HomeModule module(profile);
    module.Install(*rig.sim);
    RecordingSink sink;
    // From here on notes and prompts are placed among the commands, which the trail at the end
    // depends on.
    sink.commandsSoFar = [&rig] { return rig.sim->Commands().size(); };
    RunningFlag busy{1};

    EXPECT_TRUE(RunHomeSequence(rig.channel, &busy, sink, {}, ModuleInfoSteps()).ok);
    EXPECT_EQ(sink.labels[kHomeLabelModule], "Mira30");
    EXPECT_EQ(sink.labels[kHomeLabelFirmware], "Mira30_V1.2.3");

    // A denied registration is shown and the query goes on.
    EXPECT_TRUE(RunHomeSequence(rig.channel, &busy, sink, {}, RegistrationInfoSteps()).ok);
    EXPECT_EQ(sink.labels[kHomeLabelNetwork], "Registration denied");
    EXPECT_EQ(sink.labels[kHomeLabelOperator], "Corv Mobile");

    // Without a resolver the query still works: the IMSI is returned in the result, just not split
    // into network codes.
    const HomeRunResult sim = RunHomeSequence(rig.channel, &busy, sink, {}, SimInfoSteps({}));
    EXPECT_TRUE(sim.ok);
    EXPECT_EQ(sink.labels[kHomeLabelIccid], "89490200001234567890");
    EXPECT_EQ(sim.imsi, "262011234567890");

    // Each query's note goes into the data view before its command (the module query's own wording kept).
    const std::vector<std::string> trail = {
        "note: /* Use ATI to get module information of Manufacturer ID, Device modle and Firmware version */",
        "ATI",
        "note: /* Use AT+CPIN? to query the SIM card status : SIM card inserted or not, locked or unlocked */",
        "AT+CPIN?",
        "note: /* Use AT+CSQ to query current signal quality */",
        "AT+CSQ",
        "note: /* Use AT+CREG? /AT+CGREG? to query the network registration status. */",
        "AT+CREG?",
        "AT+CGREG?",
        "note: /* Use AT+COPS? to query current Network Operator */",
        "AT+COPS?",
        "note: /* Use AT+JCCID to query ICCID number of SIM card */",
        "AT+JCCID",
        "note: /* Use AT+CIMI to query the IMSI of SIM card */",
        "AT+CIMI",
    };
    // The simulator's log and the sink both run on through the three queries, so this one list
    // covers them all in order.
    EXPECT_EQ(Trail(sink, rig.sim->Commands()), trail);
}

TEST(HomeInfo, SimPinStopsRegistrationQuery)
{
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    HomeModuleProfile profile;
    profile.sim = SimCardState::PinLocked;
    HomeModule module(profile);
    module.Install(*rig.sim);
    RecordingSink sink;
    RunningFlag busy{1};
    const HomeRunResult r = RunHomeSequence(rig.channel, &busy, sink, {}, RegistrationInfoSteps());
    EXPECT_EQ(sink.messages, std::vector<std::string>{"SIM card is not ready!"});
    // A locked SIM ends the query at its first command; signal and registration are not asked for.
    EXPECT_EQ(rig.sim->Commands(), std::vector<std::string>{"AT+CPIN?"});
    // The label shows the idle text and not a value left from an earlier query.
    EXPECT_EQ(sink.labels[kHomeLabelNetwork], kHomeLabelIdle);
    EXPECT_FALSE(r.ok);
}

// The MNC length comes from the network (the APN catalogue, then the country's numbering), never from the
// length of the IMSI: every IMSI is 15 digits.
TEST(HomeInfo, ImsiResolvesTwoAndThreeDigitNetworks)
{
    test::TempDir dir;
    // The catalogue holds three of the networks tried below. 310/410 and 208/15 are left out on
    // purpose, to reach the second source, the country's numbering.
    const DbLocation db = test::MakeApnDb(dir.path / "apn.db",
                                          {test::Row("262", "01", "internet.one", "1"),
                                           test::Row("405", "854", "jionet", "1"),
                                           test::Row("310", "260", "fast.net", "1")});
    // Holds db by reference, so db has to outlive every run that uses the resolver.
    const ImsiResolver resolver = [&db](std::string_view imsi) {
        const SimNetwork n = ResolveSimNetwork(db, nullptr, imsi);
        return SimNetworkCodes{n.mcc, n.mnc};
    };
    struct Case {
        const char* imsi;
        const char* mcc;
        const char* mnc;
    };
    // 405854... gives the three-digit 854 from the catalogue. 310410... is not listed and gets
    // three digits from its country, 208150... gets two, 15. The last IMSI has only 14 digits:
    // both codes stay empty, yet the run succeeds and the label still shows the number.
    for (const Case& c : {Case{"262011234567890", "262", "01"}, Case{"405854123456789", "405", "854"},
                          Case{"310260123456789", "310", "260"}, Case{"310410123456789", "310", "410"},
                          Case{"208150123456789", "208", "15"}, Case{"20815012345678", "", ""}}) {
        // A new rig for each IMSI keeps the labels and the command log of one case out of the
        // next.
        SimRig rig;
        ASSERT_TRUE(rig.ok());
        HomeModuleProfile profile;
        profile.imsi = c.imsi;
        HomeModule module(profile);
        module.Install(*rig.sim);
        RecordingSink sink;
        RunningFlag busy{1};
        const HomeRunResult r = RunHomeSequence(rig.channel, &busy, sink, {}, SimInfoSteps(resolver));
        EXPECT_TRUE(r.ok) << c.imsi;
        EXPECT_EQ(sink.labels[kHomeLabelImsi], c.imsi);
        EXPECT_EQ(r.network.mcc, c.mcc) << c.imsi;
        EXPECT_EQ(r.network.mnc, c.mnc) << c.imsi;
    }
}

// ---- Check sequence ------------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    int family;
    // The kind of action the check is made for. CheckSequenceMode maps it to a mode, and a
    // negative mode means that no check is needed.
    int kind;
    std::function<void(HomeModuleProfile&)> setup;
    std::vector<std::string> transcript;
    bool ready;
    int level;  // -1: not set
    std::string message;
    std::vector<std::string> trail = {};  // notes, prompts and commands in order; empty: not compared
};

std::vector<CheckCase> CheckCases()
{
    // The commands of a check that succeeds at the first try. A default profile gives signal level
    // 3, which the rows without a CSQ of their own expect.
    const std::vector<std::string> plain = {"AT+CPIN?", "AT+CSQ", "AT+CREG?", "AT+CGREG?"};
    // Works on a copy, so one row's extra commands do not leak into the next.
    auto with = [&](std::vector<std::string> extra) {
        auto t = plain;
        t.insert(t.end(), extra.begin(), extra.end());
        return t;
    };
    auto csq = [](int v) { return [v](HomeModuleProfile& p) { p.csq = v; }; };
    const std::string cpin[] = {
        "prompt: Use AT+CPIN? to query the SIM card status",
        "note: /* use AT+CPIN? to query the SIM card status : SIM card inserted or not, locked or unlocked */",
        "AT+CPIN?"};
    // Ends with the registration prompt, which is shown once. The note and the two queries are a
    // list of their own because they come again with every try.
    const std::string csqAndCreg[] = {
        "prompt: use AT+CSQ to query current signal quality",
        "note: /* use AT+CSQ to query current signal quality */",
        "AT+CSQ",
        "prompt: use AT+CREG? /AT+CGREG? to query the network registration states"};
    const std::string cycle[] = {
        "note: /* use AT+CREG? /AT+CGREG? to query the network registration status, if the return value is [0,1] "
        "or [0,5], it is successfully registered, other value is fail to register */",
        "AT+CREG?", "AT+CGREG?"};
    const auto trail = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> t;
        for (const auto& part : parts)
            t.insert(t.end(), part.begin(), part.end());
        return t;
    };
    // Taking the array by reference keeps its length, so std::begin and std::end work for lists of
    // different sizes.
    const auto lines = [](const auto& part) { return std::vector<std::string>(std::begin(part), std::end(part)); };
    // Kind 0 also asks for the service centre, and a failure there makes the check fail without a
    // message. Kind 1 sends nothing and counts as ready. For family 2 the EPS query comes before
    // AT+CSQ, so when it fails the level is still -1. An unregistered module is asked twice here,
    // not five times as in the initialisation.
    return {
        {"Csq31", 0, 3, csq(31), plain, true, 5, ""},
        {"Csq6", 0, 3, csq(6), plain, true, 0, ""},
        {"Csq99IsUnknown", 0, 3, csq(99), plain, true, 0, ""},
        {"SmsWithServiceCentre", 0, 0, {}, with({"AT+CSCA?"}), true, 3, "",
         trail({lines(cpin), lines(csqAndCreg), lines(cycle),
                {"note: /*Use AT+CSCA? to query Service Center Address*/", "AT+CSCA?"}})},
        {"SmsServiceCentreFails", 0, 0, [](HomeModuleProfile& p) { p.failing = {R"(AT\+CSCA\?)"}; },
         with({"AT+CSCA?"}), false, 3, ""},
        {"NoCheckForKind1", 0, 1, {}, {}, true, -1, ""},
        {"SimPin", 0, 3, [](HomeModuleProfile& p) { p.sim = SimCardState::PinLocked; }, {"AT+CPIN?"}, false, -1, ""},
        {"Family2Eps", 2, 3, {}, {"AT+CPIN?", "AT+CEREG?", "AT+CSQ", "AT+CREG?", "AT+CGREG?"}, true, 3, "",
         trail({lines(cpin),
                {"note: /*Use AT+CEREG? to query current EPS Network Registration Status*/", "AT+CEREG?"},
                lines(csqAndCreg), lines(cycle)})},
        {"Family2EpsFailureIsNotReady", 2, 3, [](HomeModuleProfile& p) { p.failing = {R"(AT\+CEREG\?)"}; },
         {"AT+CPIN?", "AT+CEREG?"}, false, -1, "Fail to query current EPS Network Registration Status!"},
        {"NotRegisteredTwice", 0, 3, [](HomeModuleProfile& p) { p.cgreg = {"0"}; },
         with({"AT+CREG?", "AT+CGREG?"}), false, 3, "",
         trail({lines(cpin), lines(csqAndCreg), lines(cycle), lines(cycle),
                {"note: /* Make sure the Antenna is connected and the network is normal */ "}})},
    };
}

class CheckSequenceTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckSequenceTest, TranscriptAndResult)
{
    const CheckCase& c = GetParam();
    SimRig rig;
    ASSERT_TRUE(rig.ok());
    HomeModuleProfile profile;
    // Rows without a setup hold an empty function, and calling that would throw.
    if (c.setup)
        c.setup(profile);
    HomeModule module(profile);
    module.Install(*rig.sim);
    RecordingSink sink;
    sink.commandsSoFar = [&rig] { return rig.sim->Commands().size(); };
    HomeSettings settings;
    settings.family = c.family;
    RunningFlag busy{1};
    // Starts as true because a kind without a check counts as ready and skips the run below.
    bool ready = true;
    const int mode = CheckSequenceMode(c.kind);
    if (mode >= 0)
        ready = RunHomeSequence(rig.channel, &busy, sink, settings, CheckSequenceSteps(mode == 1)).ok;
    EXPECT_EQ(rig.sim->Commands(), c.transcript);
    if (!c.trail.empty()) {
        EXPECT_EQ(Trail(sink, rig.sim->Commands()), c.trail);
    }
    EXPECT_EQ(ready, c.ready);
    EXPECT_EQ(sink.level_, c.level);
    if (c.message.empty())
        EXPECT_TRUE(sink.messages.empty());
    else
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.message});
    // More than four commands mean the run went beyond one registration round. If it then failed,
    // the cause is the network and the antenna note must be there; the failed service-centre query
    // is the one exception.
    if (!ready && mode >= 0 && c.transcript.size() > 4) {
        EXPECT_TRUE(sink.HasNote("/* Make sure the Antenna is connected and the network is normal */ ") ||
                    std::string(c.name) == "SmsServiceCentreFails");
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CheckSequenceTest, ::testing::ValuesIn(CheckCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Parsers ---------------------------------------------------------------------------------------------

TEST(HomeParsers, RevisionMarkersInOrder)
{
    // A marker may stand anywhere a revision begins, followed by other text: "CM210XAH01" is
    // subtype 1 of family 0, "CM200H03" subtype 0. Text with no known marker, and empty text, give
    // -1, -1.
    struct Case {
        const char* revision;
        ModuleIdentity identity;
    };
    for (const Case& c : {Case{"CM210XAH01\n", {0, 1}}, Case{"RZ01\n", {2, 0}}, Case{"Vega20\n", {1, 0}},
                          Case{"Mira\n", {1, 1}}, Case{"PV40\n", {1, 2}}, Case{"CM200H03\n", {0, 0}},
                          Case{"zzz\n", {-1, -1}}, Case{"", {-1, -1}}})
        EXPECT_EQ(IdentifyModule(c.revision), c.identity) << c.revision;
    // The result is the rest of the line after the colon, with its leading blank and line end.
    // Without the colon nothing is found.
    EXPECT_EQ(RevisionText("ATI\r\nX\r\nY\r\nRevision: ABC\r\n\r\nOK\r\n"), " ABC\r\n");
    EXPECT_EQ(RevisionText("ATI\r\nX\r\nRevision ABC\r\n"), "");
}

TEST(HomeParsers, RepliesOfTheQueries)
{
    EXPECT_EQ(ParseIprValue("\r\n+IPR: 0\r\n\r\nOK\r\n"), std::optional<std::string>("0"));
    // A reply that holds no value must differ from a rate of "0", which has a meaning of its own.
    EXPECT_EQ(ParseIprValue("\r\nOK\r\n"), std::nullopt);
    EXPECT_EQ(ParseCsqValue("+CSQ: 31,99\r\n"), std::optional<int>(31));
    EXPECT_EQ(ParseCsqValue("+CSQ: ,99\r\n"), std::nullopt);
    // 99 stands for an unknown signal and must not be read as a very strong one, although it is
    // the larger number.
    EXPECT_EQ(CsqSignalLevel(99), 0);
    EXPECT_EQ(CsqSignalLevel(31), 5);
    EXPECT_EQ(CsqSignalLevel(6), 0);
    EXPECT_EQ(ParseRegStatus("+CREG: 0,5\r\n", "+CREG:"), "5");
    EXPECT_EQ(ParseRegStatus("+CREG: 2,1,\"1A2B\",\"0C3D\",7\r\n", "+CREG:"), "1");
    // The status is the field after the first comma of the line with the given prefix. Here that
    // is 1; the 3 belongs to the GPRS line before it.
    EXPECT_EQ(ParseRegStatus("+CGREG: 0,3\r\n+CREG: 0,1\r\n", "+CREG:"), "1");
    // Only 1 and 5 count as registered. The texts are compared as they are spelled, "Unknow"
    // included, and a status outside 0 to 5 gives an empty text.
    const struct {
        const char* status;
        const char* text;
        bool registered;
    } registration[] = {{"0", "Not registered", false}, {"1", "Registered", true},
                        {"2", "Not registered", false}, {"3", "Registration denied", false},
                        {"4", "Unknow", false},         {"5", "Registered", true},
                        {"9", "", false},               {"", "", false}};
    for (const auto& r : registration) {
        EXPECT_EQ(RegistrationText(r.status), r.text) << r.status;
        EXPECT_EQ(IsRegisteredStatus(r.status), r.registered) << r.status;
    }
    EXPECT_EQ(ParseCopsOperator("+COPS: 0,0,\"Net\",7\r\n"), "Net");
    EXPECT_EQ(ParseCopsOperator("+COPS: 0\r\n"), "");
    // The number is accepted with or without its prefix. The third reply has no number, and the
    // line after the echo is returned as it stands, so a caller can't take a non-empty result as
    // proof of an ICCID.
    EXPECT_EQ(ParseIccidReply("AT+JCCID\r\r\n+JCCID: 8949\r\n\r\nOK\r\n"), "8949");
    EXPECT_EQ(ParseIccidReply("AT+JCCID\r\r\n8949\r\n\r\nOK\r\n"), "8949");
    EXPECT_EQ(ParseIccidReply("AT+JCCID\r\r\nOK\r\n"), "OK");
    const AtiInfo shortReply = ParseAtiReply("ATI\r\nMaker\r\nOK\r\n");
    EXPECT_FALSE(shortReply.complete);
    // A firmware line without a colon gives the placeholder "---" and not an empty text.
    EXPECT_EQ(ParseAtiReply("ATI\r\nM\r\nX\r\nNoColon\r\n").firmware, "---");
}

TEST(HomeParsers, PortSummary)
{
    // Port 0 is shown as "COM[?]". In the last row parity 4 has no name, so that field is left out
    // together with its comma and "HW" follows the stop bits directly.
    EXPECT_EQ(FormatPortSummary(3, 115200, 8, 1, 0, 0), "COM3,115200,8,1,None,None");
    EXPECT_EQ(FormatPortSummary(0, 9600, 7, 2, 3, 2), "COM[?],9600,7,2,CRC,SW");
    EXPECT_EQ(FormatPortSummary(4, 9600, 8, 1, 4, 1), "COM4,9600,8,1,HW");
}

TEST(HomeParsers, UrcPortCommands)
{
    // Family 0 has no such command, and an unknown port kind gives none either; an empty text
    // means there is nothing to send. The last argument matters only for subtype 2 of family 1,
    // where 2 gives "usbat2" and 3 is refused, while family 2 takes 3 and ignores it.
    EXPECT_EQ(UrcPortCommand(0, 0, kPortKindSerial, 0), "");
    EXPECT_EQ(UrcPortCommand(1, 2, kPortKindModem, 0), "AT+JCFG=\"URC/PORT\",1,\"usbmodem\"");
    EXPECT_EQ(UrcPortCommand(1, 2, kPortKindAt, 2), "AT+JCFG=\"URC/PORT\",1,\"usbat2\"");
    EXPECT_EQ(UrcPortCommand(1, 2, kPortKindAt, 3), "");
    EXPECT_EQ(UrcPortCommand(2, 0, kPortKindAt, 3), "AT+JURCCFG=\"URCPORT\",\"usbat\"");
    EXPECT_EQ(UrcPortCommand(1, 0, 7, 0), "");
}

}  // namespace
}  // namespace corv
