// The cell locator: the position reply and replay files, the settings with the password kept apart, the map
// dialog's centre, zoom and page texts, and the PDP flows of both dialects against the module simulator.
#include "orvanta/positioning/locator/cell_locator.h"
#include "orvanta/positioning/locator/locator_pdp.h"

#include "orvanta/core/display_secrets.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/receive_path.h"
#include "orvanta/core/tests/at_test_support.h"
#include "platform/profile.h"
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace corv {
namespace locator_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder goes away with the object, so streams and stores that use it belong inside the same
// test.
struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/corv_locator_XXXXXX";
        path = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

TEST(CellLocReply, CompleteOnlyAtAWholeLine)
{
    // The module sends longitude first, so "10.5,47.25" is latitude 47.25. The texts are kept as
    // received, with the blank after the colon still in front of the longitude. State and parse
    // result are separate answers: a whole line without a comma is Complete but Malformed, a bare
    // OK is Complete without a position, and an unrelated RING decides nothing.
    const struct {
        std::vector<const char*> pieces;
        CellLocReplyState state;
        CellLocParse parse;
        const char* latitude;
        const char* longitude;
    } cases[] = {
        {{"+JCELLLOC: 10.5,47.25\r\n\r\nOK\r\n"}, CellLocReplyState::Complete, CellLocParse::Position, "47.25", " 10.5"},
        // The LF of the position line comes in the next piece: nothing is decided on the CR.
        {{"+JCELLLOC: 10.5,47.25\r", "\n"}, CellLocReplyState::Complete, CellLocParse::Position, "47.25", " 10.5"},
        {{"+JCELLLOC: -0.1278", ",51.5074\r\n"}, CellLocReplyState::Complete, CellLocParse::Position, "51.5074",
         " -0.1278"},
        {{"\r\nOK\r\n"}, CellLocReplyState::Complete, CellLocParse::NoPositionLine, "", ""},
        {{"\r\n+CME ", "ERROR: 3\r\n"}, CellLocReplyState::Failed, CellLocParse::NoPositionLine, "", ""},
        {{"+JCELLLOC: 10.5\r\n"}, CellLocReplyState::Complete, CellLocParse::Malformed, "", ""},
        {{"\r\nRING\r\n"}, CellLocReplyState::Incomplete, CellLocParse::NoPositionLine, "", ""},
    };
    for (const auto& c : cases) {
        std::string reply;
        // The reply grows as it would on the port, and the state is checked after each piece. Only
        // the last piece may change it from Incomplete.
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            reply += c.pieces[i];
            if (i + 1 < c.pieces.size()) {
                EXPECT_EQ(CheckCellLocReply(reply), CellLocReplyState::Incomplete) << reply;
            }
        }
        EXPECT_EQ(CheckCellLocReply(reply), c.state) << reply;
        CellLocPosition p;
        EXPECT_EQ(ParseCellLocReply(reply, &p), c.parse) << reply;
        if (c.parse == CellLocParse::Position) {
            EXPECT_EQ(p.latitudeText, c.latitude);
            EXPECT_EQ(p.longitudeText, c.longitude);
            EXPECT_DOUBLE_EQ(p.latitude, LeadingDouble(c.latitude));
            EXPECT_DOUBLE_EQ(p.longitude, LeadingDouble(c.longitude));
        }
    }
}

TEST(CellLocReply, LeadingNumbers)
{
    // Blanks in front are skipped and reading stops at the first character that can't belong to
    // the number. Text without a number gives 0, so a caller can't tell "abc" or "" from a real
    // zero.
    const struct {
        const char* text;
        double value;
    } cases[] = {{" 10.5", 10.5}, {"-0.25abc", -0.25}, {"+3", 3}, {"1e2,", 100}, {".5", 0.5},
                 {"abc", 0}, {"", 0}, {"-", 0}, {"  \t47.25\r", 47.25}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LeadingDouble(c.text), c.value) << c.text;
}

TEST(ReplayFile, PositionLinesEndingInCrLfUpToTheFirstNul)
{
    using Points = std::vector<std::pair<double, double>>;
    // Each point is {latitude, longitude}, the reverse of the order in the file. A line that is no
    // position line is passed over even when it ends in LF alone, as "note" is in the third case;
    // the position line after it lacks its CR, ends the replay and keeps 12,49 from being read.
    // The explicit length 42 keeps the NUL and the line behind it in the input.
    const struct {
        std::string text;
        Points points;
    } cases[] = {
        {"+JCELLLOC: 10.5,47.25\r\n+JCELLLOC: 11,48\r\n", {{47.25, 10.5}, {48, 11}}},
        // The module ends its lines with CR LF: a position line ending in LF alone ends the replay there.
        {"+JCELLLOC: 10.5,47.25\n+JCELLLOC: 11,48\n", {}},
        {"+JCELLLOC: 10.5,47.25\r\nnote\n+JCELLLOC: 11,48\n+JCELLLOC: 12,49\r\n", {{47.25, 10.5}}},
        // Text after the last LF is not looked at.
        {"AT+JCELLLOC=1\r\n+JCELLLOC: 10.5,47.25\r\nOK\r\nnoise\r\n+JCELLLOC: 12,49", {{47.25, 10.5}}},
        {"+JCELLLOC: 10.5,47.25\r\n+JCELLLOC: 12,49\r", {{47.25, 10.5}}},
        {std::string("+JCELLLOC: 10.5,47.25\r\n\0+JCELLLOC: 11,48\r\n", 42), {{47.25, 10.5}}},
        // A damaged position line ends the replay; the points before it stay.
        {"+JCELLLOC: 10.5 no comma\r\n+JCELLLOC: 11,48\r\n", {}},
        {"+JCELLLOC: 1,2\r\nnote\r\n+JCELLLOC:\r\n+JCELLLOC: 3,4\r\n", {{2, 1}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseReplayText(c.text), c.points) << c.text;

    TempFolder folder;
    // The literal has 20 characters, and length 21 takes its closing NUL as well. ReadReplayFile
    // returns the 15 characters before the first NUL, and the limit of 4 below is compared with a
    // file of 21 bytes.
    std::ofstream(folder.path / "replay.txt", std::ios::binary) << std::string("+JCELLLOC: 1,2\n\0tail", 21);
    auto text = ReadReplayFile(folder.path / "replay.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "+JCELLLOC: 1,2\n");
    EXPECT_FALSE(ReadReplayFile(folder.path / "replay.txt", 4)) << "a file above the limit is refused";
    EXPECT_FALSE(ReadReplayFile(folder.path / "missing.txt"));
}

TEST(LocatorSettings, PasswordLivesInTheSecretsFile)
{
    TempFolder folder;
    SecretStore secrets(folder.path / "secrets.ini");
    // With no file at all, loading gives the defaults and is no error.
    EXPECT_EQ(LoadLocatorSettings(folder.path, secrets), LocatorSettings());

    // A plain password of an older file is still read, and moved out of it by the next save.
    std::ofstream(folder.path / kLocatorIni) << "[CorvLocator]\nAPN=cmnet\nusername=u\npassword=old-plain\n";
    LocatorSettings s = LoadLocatorSettings(folder.path, secrets);
    EXPECT_EQ(s.password, "old-plain");
    s.password = "n3w secret";
    // Only the country code is set, to show that half of the pair is not written.
    s.mcc = "460";
    ASSERT_TRUE(SaveLocatorSettings(folder.path, secrets, s));
    std::ifstream in(folder.path / kLocatorIni);
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ini.find("old-plain"), std::string::npos);
    EXPECT_EQ(ini.find("n3w secret"), std::string::npos);
    EXPECT_EQ(ini.find("MCC"), std::string::npos) << "MCC and MNC only together";
    struct stat st {};
    ASSERT_EQ(::stat((folder.path / "secrets.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The lone MCC was never saved, so it is cleared here before the comparison. Equality then
    // also proves that the new password comes back from the secrets file, as the ini no longer
    // holds it.
    s.mcc.clear();
    EXPECT_EQ(LoadLocatorSettings(folder.path, secrets), s);
}

TEST(LocatorSettings, AtStringFieldsRefuseQuotesAndControls)
{
    // An empty result means the text is accepted; otherwise it is a message for the user. These
    // texts go between quotes in an AT command: a quote would end the parameter early, and a CR
    // would end the command and turn the rest into a second one. The limit is inclusive, so 65
    // characters are one too many for 64.
    EXPECT_EQ(CheckAtStringField("The APN", "cmnet.example", 100), "");
    EXPECT_NE(CheckAtStringField("The APN", "cmnet\",\"x", 100), "");
    EXPECT_NE(CheckAtStringField("The password", "pw\r\nAT+CFUN=0", 64), "");
    EXPECT_NE(CheckAtStringField("The user name", std::string(65, 'u'), 64), "");
}

TEST(MapDialog, CentreZoomTypeAndLayout)
{
    // The last two arguments, 1 and 2, are the fallback centre, and it replaces the pair as a
    // whole: one empty or out-of-range text discards the good one too. The limits themselves are
    // allowed. "abc" is not empty and reads as 0, so it gives a centre on the equator.
    const struct {
        const char* lat;
        const char* lon;
        double expectLat;
        double expectLon;
    } centres[] = {
        {"90", "-180", 90, -180},         {"90.000001", "10", 1, 2}, {"", "10", 1, 2},
        {"47.25", "", 1, 2},              {"abc", "10", 0, 10},        {" -33.5 ", "151.2", -33.5, 151.2},
    };
    for (const auto& c : centres) {
        const auto [lat, lon] = MapDialogCentre(c.lat, c.lon, 1, 2);
        EXPECT_DOUBLE_EQ(lat, c.expectLat) << c.lat << "," << c.lon;
        EXPECT_DOUBLE_EQ(lon, c.expectLon) << c.lat << "," << c.lon;
    }
    // Script results come as text. Numbers are rounded, 12.7 to 13, and then held within 1 to 20;
    // text without a number gives the default 16.
    const struct {
        const char* result;
        int zoom;
    } zooms[] = {{"16", 16}, {"12.7", 13}, {"0", 1}, {"300", 20}, {"-4", 1}, {"", 16}, {"undefined", 16}};
    for (const auto& z : zooms)
        EXPECT_EQ(ZoomFromScript(z.result), z.zoom) << z.result;
    EXPECT_EQ(MapTypeFromId("roadmap"), 0);
    EXPECT_EQ(MapTypeFromId("satellite"), 3);
    EXPECT_EQ(MapTypeFromId(""), 3);
    // Going from 200 by 400 to 400 by 200 doubles the x values and halves the y values. An old
    // size of 0 gives no ratio to scale by, so the rectangle stays as it is.
    EXPECT_EQ(ScaleChildRect({10, 20, 110, 220}, 200, 400, 400, 200), (MapRect{20, 10, 220, 110}));
    EXPECT_EQ(ScaleChildRect({10, 20, 110, 220}, 0, 0, 400, 200), (MapRect{10, 20, 110, 220}));
}

TEST(MapDialog, PageTexts)
{
    MapPageParams params;
    params.latitude = 47.25;
    params.longitude = -10.5;
    params.zoom = 12;
    params.satellite = 1;
    const std::string page = MapDialogPageHtml(params, {});
    for (const char* line : {"var lat = 47.250000;\r\n", "var lng = -10.500000;\r\n",
                             "center: new google.maps.LatLng(lat,lng),\r\n", "zoom: 12,\r\n",
                             "mapTypeId: google.maps.MapTypeId.SATELLITE\r\n",
                             "function ggetzoom(){ return map.getZoom(); }\r\n",
                             "function ggetMapTypeId(){ return map.getMapTypeId(); }\r\n"})
        EXPECT_NE(page.find(line), std::string::npos) << line;
    EXPECT_EQ(page.find("ggetposition"), std::string::npos);
    EXPECT_EQ(page.find("gmarker"), std::string::npos);
    params.satellite = 0;
    EXPECT_NE(MapDialogPageHtml(params, {}).find("MapTypeId.ROADMAP"), std::string::npos);

    // The map gets the window's size less 70 in width and 100 in height: 800 becomes 730 and 600
    // becomes 500. The line holding the map is replaced together with its line end, so the closing
    // body tag follows directly.
    EXPECT_EQ(BigMapPageHtml("<body>\r\n<div id=\"map-canvas\" style=\"width: 100%\"></div>\r\n</body>\r\n", 800, 600),
              "<body>\r\n<div id=\"map-canvas\" style=\"width: 730px; height: 500px\"></div></body>\r\n");
}

// ---- PDP flows against the simulator ----

// Everything the data view would show, after the masking of registered secrets.
class RecordingView : public DisplaySink {
public:
    void Display(int, std::string_view text) override
    {
        std::lock_guard lock(m_lock);
        m_text.append(text);
    }
    // Returns a copy made under the lock, so a Display call that comes later can't change the text
    // while a test searches it.
    std::string Text()
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

// One activation: the simulator's answers going in, and what must come out. pdpActive is the
// flag's value after the run, which can be 1 in a failed case. commands is compared as a whole, so
// an extra, missing or reordered command fails the test.
struct PdpCase {
    const char* name;
    int family;
    std::string apn;
    modemsim::Scenario scenario;
    bool echo;
    PdpOutcome outcome;
    int pdpActive;
    std::vector<std::string> commands;
    std::vector<std::string> messages;
};

// The command is a regular expression, which is why the callers escape "+" and "?" in raw strings.
// An empty final result makes the simulator stay silent after the lines, which the time-out and
// cancel cases rely on.
modemsim::ScenarioRow Row(const char* command, std::vector<std::string> lines, const char* final = "OK")
{
    return {command, std::move(lines), final, false, {}};
}

const modemsim::Scenario kRegistered = {
    Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}),
    Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
    Row(R"(AT\+CGREG\?)", {"+CGREG: 0,1"}),
    Row(R"(AT\+JICSGP=.*)", {}),
};

// The new rows go in front of the base rows. A case can then give its own answer to a command that
// kRegistered answers too, such as AT+CREG?, provided that the simulator takes the first row that
// matches.
modemsim::Scenario With(modemsim::Scenario base, std::initializer_list<modemsim::ScenarioRow> rows)
{
    modemsim::Scenario out(rows);
    out.insert(out.end(), base.begin(), base.end());
    return out;
}

const std::string kPassword = "pa55-w0rd";
// Must stay below kPassword, as objects in one source file are initialised from top to bottom and
// this list is built from it. The commands are the same for families 1 and 2.
const std::vector<std::string> kFamily12Steps = {
    "AT+CPIN?", "AT+CREG?", "AT+CGREG?", "AT+JICSGP=1,1,\"cmnet\",\"user\",\"" + kPassword + "\",0", "AT+JIACT=1",
    "AT+JIACT?"};

std::vector<std::string> Plus(std::vector<std::string> a, std::initializer_list<std::string> more)
{
    a.insert(a.end(), more);
    return a;
}

TEST(LocatorPdp, ActivationInBothDialects)
{
    const auto up = Row(R"(AT\+JIACT=1)", {});
    const auto query = Row(R"(AT\+JIACT\?)", {"+JIACT: 1,1,1,\"10.64.12.7\""});
    // In families 1 and 2 a failed check of PIN or registration does not stop the sequence: the
    // remaining commands are still sent, and AT+JIDEACT=1 follows because the context did come up.
    // The active flag follows the answer to AT+JIACT=1, not the outcome: it stays 1 in "no IP" and
    // 0 after the time-out. Family 0 has its own commands, keeps the blank in "cm net" that the
    // others remove, and leaves the flag at 0 when the stack is refused.
    const std::vector<PdpCase> cases = {
        {"registered", 1, "cm net", With(kRegistered, {up, query}), true, PdpOutcome::Done, 1, kFamily12Steps, {}},
        // The registration step passes on the module's echo of it and "OK"; without the echo it fails.
        {"echo off", 2, "cmnet", With(kRegistered, {up, query}), false, PdpOutcome::Failed, 1,
         Plus(kFamily12Steps, {"AT+JIDEACT=1"}), {"Fail to activate PDP context!"}},
        {"circuit registration not judged", 1, "cmnet",
         With(kRegistered, {Row(R"(AT\+CREG\?)", {"+CREG: 0,2"}), up, query}), true, PdpOutcome::Done, 1,
         kFamily12Steps, {}},
        {"packet roaming", 1, "cmnet", With(kRegistered, {Row(R"(AT\+CGREG\?)", {"+CGREG: 0,5"}), up, query}), true,
         PdpOutcome::Done, 1, kFamily12Steps, {}},
        // The status is the one character behind the comma: "10" reads as 1.
        {"packet status read by its first character", 1, "cmnet",
         With(kRegistered, {Row(R"(AT\+CGREG\?)", {"+CGREG: 0,10"}), up, query}), true, PdpOutcome::Done, 1,
         kFamily12Steps, {}},
        {"packet not registered", 1, "cmnet",
         With(kRegistered, {Row(R"(AT\+CGREG\?)", {"+CGREG: 0,2"}), up, query}), true, PdpOutcome::Failed, 1,
         Plus(kFamily12Steps, {"AT+JIDEACT=1"}), {"Fail to activate PDP context!"}},
        {"PIN not ready", 1, "cmnet", With(kRegistered, {Row(R"(AT\+CPIN\?)", {"+CPIN: SIM PIN"}), up, query}), true,
         PdpOutcome::Failed, 1, Plus(kFamily12Steps, {"AT+JIDEACT=1"}), {"Fail to activate PDP context!"}},
        {"no IP", 1, "cmnet", With(kRegistered, {up, Row(R"(AT\+JIACT\?)", {"+JIACT: 1,1,1,\"\""})}), true,
         PdpOutcome::Failed, 1, kFamily12Steps, {"Fail to activate PDP context!"}},
        {"activation time-out", 1, "cmnet",
         With(kRegistered, {Row(R"(AT\+JIACT=1)", {}, ""), Row(R"(AT\+JIACT\?)", {"+JIACT: 1,0,1,\"\""})}), true,
         PdpOutcome::Failed, 0, kFamily12Steps, {"Fail to activate PDP context!"}},
        {"family 0", 0, "cm net",
         {Row(R"(AT\+JIFGCNT=0)", {}), Row(R"(AT\+JICSGP=.*)", {}), Row(R"(AT\+JIREGAPP)", {}), Row(R"(AT\+JIACT)", {})},
         true, PdpOutcome::Done, 1,
         {"AT+JIFGCNT=0", "AT+JICSGP=1,\"cm net\",\"user\",\"" + kPassword + "\"", "AT+JIREGAPP", "AT+JIACT"}, {}},
        {"family 0, stack refused", 0, "cmnet",
         {Row(R"(AT\+JIFGCNT=0)", {}), Row(R"(AT\+JICSGP=.*)", {}), Row(R"(AT\+JIREGAPP)", {}, "ERROR"),
          Row(R"(AT\+JIACT)", {}), Row(R"(AT\+JIDEACT)", {})},
         true, PdpOutcome::Failed, 0,
         {"AT+JIFGCNT=0", "AT+JICSGP=1,\"cmnet\",\"user\",\"" + kPassword + "\"", "AT+JIREGAPP", "AT+JIACT"},
         {"Fail to activate PDP context!"}},
    };
    RecordingView view;
    SetDisplaySink(&view);
    for (const PdpCase& c : cases) {
        SCOPED_TRACE(c.name);
        SendEngineDeps deps;
        // Makes the commands that are sent appear in the view. Otherwise the check for the hidden
        // password would cover only what the module sends back.
        deps.showSendData = [] { return true; };
        testing::SimRig rig(std::move(deps));
        ASSERT_TRUE(rig.ok());
        modemsim::Scenario scenario = c.scenario;
        // Added for every case, so that the clean-up after a failure gets an answer instead of a
        // time-out.
        scenario.push_back(Row(R"(AT\+JIDEACT=1)", {}));
        rig.sim->AddScenario(scenario);
        rig.sim->SetEcho(c.echo);
        std::vector<std::string> messages;
        // Reading a missing key with [] adds it as false, so a button that the flow never set
        // compares as disabled.
        std::map<int, bool> buttons;
        LocatorPdpLink link;
        link.channel = &rig.channel;
        link.note = [](const std::string& note) { DisplayText(DISPLAY_NOTE, note); };
        link.messageBox = [&](const std::string& text) { messages.push_back(text); };
        link.enableButton = [&](int button, bool on) { buttons[button] = on; };
        // Short limits, because the time-out case really waits for its answer to run out.
        link.stepTimeout = 1500ms;
        link.activateTimeout = 1500ms;
        RunningFlag busy{0};
        std::atomic<int> active{0};
        // The caller takes the busy flag before LocActivate, and LocActivate gives it back on its
        // way out, which the check for 0 below confirms for success and failure alike.
        ASSERT_TRUE(TakeBusy(busy));
        EXPECT_FALSE(TakeBusy(busy)) << "a second task is refused while one runs";
        const PdpOutcome outcome = LocActivate(link, c.family, {c.apn, "user", kPassword}, busy, active);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(active.load(), c.pdpActive);
        EXPECT_EQ(busy.load(), 0);
        EXPECT_EQ(rig.sim->Commands(), c.commands);
        EXPECT_EQ(messages, c.messages);
        // After a failure the user can try again, so the activate button is enabled; after a
        // success it is not. Deactivation is offered in both cases, since a failed run may have
        // left a context up.
        EXPECT_EQ(buttons[kPdpActButton], c.outcome != PdpOutcome::Done);
        EXPECT_TRUE(buttons[kDeactButton]);
        if (c.family == 0) {
            EXPECT_EQ(buttons[kGetPositionButton], c.outcome == PdpOutcome::Done);
        }
    }
    // The sink is a local object of this test, so it has to be removed before the object goes
    // away.
    SetDisplaySink(nullptr);
    const std::string shown = view.Text();
    EXPECT_NE(shown.find("AT+JIACT"), std::string::npos) << "the view did show the traffic";
    // The mask has nine characters, the same length as the password.
    EXPECT_NE(shown.find("*********"), std::string::npos);
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << "the password never shows, the module's echo included";
}

TEST(LocatorPdp, PasswordEchoSplitOverBlocksStaysMasked)
{
    RecordingView view;
    SetDisplaySink(&view);
    {
        testing::AppRxBuffers buffers;
        RxWakeup wakeup;
        ReceivePathSinks sinks;
        sinks.buffers = &buffers;
        sinks.wakeup = &wakeup;
        ReceivePath path(sinks);
        // The password is registered for as long as this object lives, so it has to exist before
        // the first block arrives and until the last one has been shown.
        DisplaySecret hide(kPassword);
        const std::string echo = "AT+JICSGP=1,1,\"cmnet\",\"user\",\"" + kPassword + "\",0\r\r\nOK\r\n";
        const std::size_t start = echo.find(kPassword);
        // Tries each place at which the password can be torn apart, both ends included: ten cuts
        // for nine characters. At the first cut the password is whole in the second block, at the
        // last it is whole in the first. In between, neither block holds it complete, so masking
        // each block alone would let parts through.
        for (std::size_t cut = start; cut <= start + kPassword.size(); ++cut) {
            path.OnPortRxData(std::string_view(echo).substr(0, cut));
            path.OnPortRxData(std::string_view(echo).substr(cut));
        }
    }
    // Done after the inner scope has closed, so that anything the receive path still shows while
    // it is destroyed is recorded too.
    SetDisplaySink(nullptr);
    const std::string shown = view.Text();
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"*********\",0"), std::string::npos) << shown;
}

TEST(LocatorPdp, RefusedInputsSendNothingAndCancelIsNoSuccess)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    std::vector<std::string> messages;
    LocatorPdpLink link;
    link.channel = &rig.channel;
    link.messageBox = [&](const std::string& text) { messages.push_back(text); };
    link.stepTimeout = 1500ms;
    // Starts at 1, as if the button press had already taken the flag. A refusal must still release
    // it, or each later task would be turned away. note and enableButton are left unset here, so
    // the flow has to cope with empty callbacks.
    RunningFlag busy{1};
    std::atomic<int> active{0};
    EXPECT_EQ(LocActivate(link, 1, {"cmnet\",\"evil", "u", "p"}, busy, active), PdpOutcome::Refused);
    EXPECT_EQ(messages, (std::vector<std::string>{"The APN must not hold a quote or a control character!"}));
    EXPECT_TRUE(rig.sim->Commands().empty());
    EXPECT_EQ(busy.load(), 0);

    // A refusal puts both buttons back as the press found them: a context left up by an earlier failed
    // activation can still be deactivated (and the page left) afterwards.
    const struct {
        const char* name;
        int family;
        PdpInputs inputs;
        int active;
        bool deactBefore;
        const char* deactCommand;
    } refusals[] = {
        {"quote in the APN, context left up", 1, {"cm\"net", "u", "p"}, 1, true, "AT+JIDEACT=1"},
        {"control character in the user name, context left up", 2, {"cmnet", "u\x01", "p"}, 1, true, "AT+JIDEACT=1"},
        {"quote in the password, family 0 after a failure", 0, {"cmnet", "u", "p\""}, 0, true, "AT+JIDEACT"},
        {"quote in the password, nothing up", 1, {"cmnet", "u", "p\""}, 0, false, nullptr},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        testing::SimRig refusing;
        ASSERT_TRUE(refusing.ok());
        // The buttons as they were before the press. The flow can't read a button's state, so
        // deactWasEnabled carries the old one in; the third case shows why the active flag would
        // not do, as there the button is enabled while the flag is 0.
        std::map<int, bool> buttons{{kPdpActButton, true}, {kDeactButton, r.deactBefore}};
        LocatorPdpLink press;
        press.channel = &refusing.channel;
        press.messageBox = [](const std::string&) {};
        press.enableButton = [&](int button, bool on) { buttons[button] = on; };
        press.deactWasEnabled = buttons[kDeactButton];
        press.stepTimeout = 1500ms;
        RunningFlag taken{1};
        std::atomic<int> up{r.active};
        EXPECT_EQ(LocActivate(press, r.family, r.inputs, taken, up), PdpOutcome::Refused);
        EXPECT_TRUE(refusing.sim->Commands().empty());
        EXPECT_EQ(up.load(), r.active);
        EXPECT_TRUE(buttons[kPdpActButton]);
        EXPECT_EQ(buttons[kDeactButton], r.deactBefore);
        // With nothing up there is nothing to deactivate, so that case ends here.
        if (!r.deactCommand)
            continue;
        refusing.sim->AddScenario({Row(R"(AT\+JIDEACT(=1)?)", {})});
        // The refusal has released the flag, and LocDeact is a new task that needs it taken again.
        taken = 1;
        EXPECT_EQ(LocDeact(press, r.family, taken, up), PdpOutcome::Done);
        EXPECT_EQ(refusing.sim->Commands(), (std::vector<std::string>{r.deactCommand}));
        EXPECT_EQ(up.load(), 0);
        EXPECT_TRUE(buttons[kPdpActButton]);
    }

    // Another task clears the flag while the module is silent: the flow ends as cancelled, not activated.
    rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {}, "")});
    busy = 1;
    // Waits until the module has received the command, so the flag is cleared while LocActivate is
    // waiting for an answer and not before it has begun. The thread uses local variables by
    // reference and must be joined before they go out of scope.
    std::thread stop([&] {
        rig.sim->WaitForCommands(1, 10s);
        busy = 0;
    });
    EXPECT_EQ(LocActivate(link, 1, {"cmnet", "u", "p"}, busy, active), PdpOutcome::Cancelled);
    stop.join();
    EXPECT_EQ(active.load(), 0);
    // A cancelled flow stops at once. Unlike a failed PIN check, it does not send the remaining
    // steps.
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+CPIN?"}));
}

TEST(LocatorPdp, DeactivationClearsTheFlagInBothDialects)
{
    // The active flag and the busy flag are cleared even when the module answers ERROR, and
    // activation is offered again each time. Families 1 and 2 then disable the deactivate button,
    // also after the failure, while family 0 leaves it enabled and disables the position button
    // instead.
    const struct {
        int family;
        const char* command;
        const char* final;
        PdpOutcome outcome;
        bool deactEnabled;
        std::vector<std::string> messages;
    } cases[] = {
        {1, "AT+JIDEACT=1", "OK", PdpOutcome::Done, false, {}},
        {2, "AT+JIDEACT=1", "ERROR", PdpOutcome::Failed, false, {"Fail to deactivate PDP context!"}},
        {0, "AT+JIDEACT", "OK", PdpOutcome::Done, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        testing::SimRig rig;
        ASSERT_TRUE(rig.ok());
        // The optional "=1" lets one row answer both dialects; which form was really sent is
        // checked against the command list below.
        rig.sim->AddScenario({Row(R"(AT\+JIDEACT(=1)?)", {}, c.final)});
        std::vector<std::string> messages;
        std::map<int, bool> buttons;
        LocatorPdpLink link;
        link.channel = &rig.channel;
        link.messageBox = [&](const std::string& text) { messages.push_back(text); };
        link.enableButton = [&](int button, bool on) { buttons[button] = on; };
        RunningFlag busy{1};
        std::atomic<int> active{1};
        EXPECT_EQ(LocDeact(link, c.family, busy, active), c.outcome);
        EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{c.command}));
        EXPECT_EQ(active.load(), 0);
        EXPECT_EQ(busy.load(), 0);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(buttons[kPdpActButton]);
        EXPECT_EQ(buttons[kDeactButton], c.deactEnabled);
        if (c.family == 0) {
            EXPECT_FALSE(buttons[kGetPositionButton]);
        }
    }
}

}  // namespace
}  // namespace locator_test
}  // namespace corv
