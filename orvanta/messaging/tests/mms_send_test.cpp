// MMS sends against the simulated module's MMS client: the command transcript of each case, what is left
// on the module, and the page's decisions before a send.
#include "orvanta/messaging/mms/mms_send.h"

#include "orvanta/core/display_text.h"
#include "orvanta/core/send_engine.h"
#include "orvanta/core/tests/at_test_support.h"
#include "tools/modem-sim/mms_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace corv {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// PasswordNeverShowsInTheDataView depends on this: it looks for the masked command among the texts
// the view receives.
SendEngineDeps ShowingSentData()
{
    SendEngineDeps deps;
    deps.showSendData = [] { return true; };
    return deps;
}

// Prepares a complete request with two attachments and a link to the simulated module. A test
// changes the request or the module's behaviour first and then calls Send, which installs the
// module and runs the whole send on the calling thread.
class MmsSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok());
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. Each test gets a directory of its own.
        char pattern[] = "/tmp/orvanta-mms-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // The text is 19 bytes long, the size expected in the upload command. The temporary stream
        // closes at the end of the statement, so the file is complete before it is read.
        std::ofstream(dir / "textfile.txt", std::ios::binary) << "Hello from the test";
        std::string picture(3000, '\0');
        // Since 7 and 256 share no factor, each run of 256 bytes holds every byte value once,
        // including zero, CR and LF, which an upload must not alter or take for an end.
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<char>(i * 7);
        std::ofstream(dir / "jpgfile.jpg", std::ios::binary) << picture;
        pictureBytes = picture;
        fs::permissions(dir / "jpgfile.jpg", fs::perms::owner_read);  // a read-only file can be attached

        request.apn = "cmwap";
        request.user = "u";
        request.password = "p";
        request.phone = "13800000000";
        request.mmscUrl = "http://mmsc.example/mms";
        request.proxy = "10.0.0.172";
        request.port = "80";
        request.title = "Hi";
        request.titleCharset = "ASCII";
        request.textCharset = "UTF8";
        request.file1 = dir / "textfile.txt";
        request.file2 = dir / "jpgfile.jpg";

        // The link only points into the rig, so the rig has to outlive each send; both are members
        // of the fixture.
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.buffers = &rig.buffers;
        link.display = [this](int, std::string_view text) { notes.emplace_back(text); };
        link.progress = [this](int position, const std::string&, bool visible) {
            // A hidden bar is recorded as -1, which keeps positions and hiding in one ordered
            // list.
            positions.push_back(visible ? position : -1);
        };
    }
    // The read-only picture does not hinder this: removing a file takes write permission on its
    // directory, not on the file.
    void TearDown() override { fs::remove_all(dir); }

    MmsRun Send()
    {
        // Installed at each send, so a test sets up the module's behaviour before it calls Send.
        module.Install(*rig.sim);
        return RunMmsSend(link, &running, request);
    }
    bool Sent(const std::string& command) const
    {
        auto c = rig.sim->Commands();
        // Matches the whole command text, not a part of it.
        return std::find(c.begin(), c.end(), command) != c.end();
    }

    // Sent commands are shown in the data view, as with the setting "showsenddata" on.
    testing::SimRig rig{ShowingSentData()};
    modemsim::MmsModule module;
    fs::path dir;
    std::string pictureBytes;
    MmsRequest request;
    MmsLink link;
    RunningFlag running{1};
    Strings notes;
    std::vector<int> positions;
};

TEST_F(MmsSend, SendsAndClearsEverything)
{
    MmsRun run = Send();
    EXPECT_TRUE(run.sent);
    Strings c = rig.sim->Commands();
    // The order matters as much as the texts. The context is active before the MMS settings, and
    // the character set is chosen before the title and again before the text file, but not for the
    // picture. After the send come the clean-up commands: the message is cleared, both RAM files
    // are deleted and the context is closed last.
    const Strings expected = {
        "ATE1", "AT+CPIN?", "AT+CIMI", "AT+CSQ", "AT+CREG?", "AT+CGREG?", "AT+COPS?",
        "AT+JICSGP=1,1,\"cmwap\",\"u\",\"p\",1", "AT+JIACT=1", "AT+JMMSCFG=\"contextid\",1",
        "AT+JMMSCFG=\"mmsc\",\"http://mmsc.example/mms\"", "AT+JMMSCFG=\"proxy\",\"10.0.0.172\",80",
        "AT+JMMSCFG=\"sendparam\",6,2,0,0,0,4", "AT+JMMSEDIT=1,1,\"13800000000\"", "AT+JMMSCFG=\"character\",\"ASCII\"",
        "AT+JMMSEDIT=4,1,\"Hi\"", "AT+JFUPL=\"RAM:textfile.txt\",19,300,1", "AT+JMMSCFG=\"character\",\"UTF8\"",
        "AT+JMMSEDIT=5,1,\"RAM:textfile.txt\"", "AT+JFUPL=\"RAM:jpgfile.jpg\",3000,300,1",
        "AT+JMMSEDIT=5,1,\"RAM:jpgfile.jpg\"", "AT+JMMSEND=150", "AT+JMMSEDIT=0", "AT+JFDEL=\"RAM:textfile.txt\"",
        "AT+JFDEL=\"RAM:jpgfile.jpg\"", "AT+JMMSEDIT=5,0", "AT+JIDEACT=1"};
    EXPECT_EQ(c, expected);
    EXPECT_TRUE(module.RamFiles().empty());
    EXPECT_FALSE(module.ContextActive());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), -1) << "the bar is hidden at the end";
    EXPECT_NE(std::find(positions.begin(), positions.end(), 95), positions.end());
}

// Breaks the send at four stages. The context is closed only when the failure comes after its
// activation, so the ATE1 row expects no AT+JIDEACT, while the attachment list is cleared in all
// four rows.
TEST_F(MmsSend, FailuresCleanUpWhatWasSetUp)
{
    struct Row {
        const char* name;
        std::function<void(modemsim::MmsModule&)> arrange;
        bool deactivates;
    } rows[] = {
        {"no answer to ATE1", [](modemsim::MmsModule& m) { m.failing = {"ATE1"}; }, false},
        {"failure after the context is active",
         [](modemsim::MmsModule& m) { m.failing = {R"(AT\+JMMSCFG="mmsc".*)"}; }, true},
        {"second upload never confirmed", [](modemsim::MmsModule& m) { m.uploadNeverConfirmed = true; }, true},
        {"module reports a send failure", [](modemsim::MmsModule& m) { m.sendResult = 3; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one rig and one module, so the scenario, the records and the three faults
        // are reset first. Otherwise a command recorded in an earlier row would satisfy Sent in a
        // later one.
        rig.sim->ClearScenario();
        rig.sim->ClearRecords();
        module.failing.clear();
        module.uploadNeverConfirmed = false;
        module.sendResult = 0;
        row.arrange(module);
        MmsRun run = Send();
        EXPECT_FALSE(run.sent);
        EXPECT_EQ(Sent("AT+JIDEACT=1"), row.deactivates);
        EXPECT_TRUE(Sent("AT+JMMSEDIT=5,0"));
        EXPECT_FALSE(module.ContextActive());
        EXPECT_TRUE(module.RamFiles().empty()) << "every file that got CONNECT is deleted";
    }
}

// What the data view is given to show.
class RecordingView : public DisplaySink {
public:
    void Display(int, std::string_view text) override
    {
        // The lock lets texts arrive from another thread while the test reads them. Texts returns
        // a copy, so the caller can loop over it without holding the lock.
        std::lock_guard lock(m_lock);
        m_texts.emplace_back(text);
    }
    Strings Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    Strings m_texts;
};

TEST_F(MmsSend, PasswordNeverShowsInTheDataView)
{
    RecordingView view;
    // The sink points at a local object, so it is taken out again right after the send, before any
    // check and before the view goes out of scope.
    SetDisplaySink(&view);
    request.password = "s3cretPW";
    // With echo on, the module sends each command back, which gives the password a second way into
    // the view.
    rig.sim->SetEcho(true);
    MmsRun run = Send();
    SetDisplaySink(nullptr);
    EXPECT_TRUE(run.sent);
    EXPECT_TRUE(Sent("AT+JICSGP=1,1,\"cmwap\",\"u\",\"s3cretPW\",1")) << "the module gets the password";
    // Finding no password would also hold for an empty view, so the masked command has to be seen
    // at least once.
    bool masked = false;
    for (const std::string& text : view.Texts()) {
        EXPECT_EQ(text.find("s3cretPW"), std::string::npos) << text;
        masked = masked || text.find("\"u\",\"********\",1") != std::string::npos;
    }
    EXPECT_TRUE(masked) << "the sent context command shows with the password masked";
}

TEST_F(MmsSend, EmptyFilePathSkipsItsSteps)
{
    // Without the first file its upload and its character set command are left out, while the
    // second file still goes out in full.
    request.file1.clear();
    MmsRun run = Send();
    EXPECT_TRUE(run.sent);
    EXPECT_FALSE(Sent("AT+JMMSCFG=\"character\",\"UTF8\""));
    EXPECT_TRUE(Sent("AT+JFUPL=\"RAM:jpgfile.jpg\",3000,300,1"));
}

TEST_F(MmsSend, UploadedBytesArriveUnchanged)
{
    module.sendResult = 9;  // keep the files: the send fails after both uploads, then they are deleted
    request.file1.clear();
    MmsRun run = Send();
    EXPECT_TRUE(run.file2Uploaded);
    // The bytes went out in pieces and were all received as sent.
    EXPECT_NE(rig.sim->Received().find(pictureBytes), std::string::npos);
}

// One request is changed step by step, so each check builds on the fields set before it. A missing
// APN or a request without any recipient is refused, and a request with only a cc address asks the
// user first.
TEST(MmsPage, DecisionsAndFields)
{
    MmsRequest r;
    r.phone = "1";
    EXPECT_EQ(DecideMmsSend(r).text, "Please set the correct APN!");
    r.apn = "cmwap";
    EXPECT_EQ(DecideMmsSend(r).kind, MmsSendDecision::Start);
    r.phone.clear();
    EXPECT_EQ(DecideMmsSend(r).text, "Please set the Phone number or Email Address!");
    r.cc = "a@b.c";
    EXPECT_EQ(DecideMmsSend(r).kind, MmsSendDecision::Ask);
    EXPECT_EQ(DecideMmsSend(r).text, "The Phone number is not set, are you going to continue?");

    EXPECT_FALSE(CheckMmsFields(r));
    r.title = "say \"hi\"";
    EXPECT_EQ(CheckMmsFields(r), "The title may not hold quotes or line breaks!");
    // The title is put right first, so that only the password is left to refuse. Its line break
    // would end the command early and send the rest as a command of its own.
    r.title = "ok";
    r.password = "p\r\nAT+CFUN=0";
    EXPECT_EQ(CheckMmsFields(r), "The password may not hold quotes or line breaks!");

    // Success takes a first value of 0 with a second value after it; extra blanks do no harm, but
    // a lone 0 is not enough.
    EXPECT_TRUE(MmsSendSucceeded("\r\n+JMMSEND: 0,0\r\n"));
    EXPECT_TRUE(MmsSendSucceeded("+JMMSEND:   0,12"));
    EXPECT_FALSE(MmsSendSucceeded("+JMMSEND: 0\r\n"));
    EXPECT_FALSE(MmsSendSucceeded("+JMMSEND: 1,0"));
    EXPECT_EQ(MmsCharsetName(3), "GBK");
    EXPECT_EQ(MmsCharsetName(-1), "");
}

// The title in each character type: the bytes of the text, UTF-16 units in hex, the GBK code page (the two
// characters "ni hao" are C4E3 BAC3 there); a character the type cannot hold is named with its position.
TEST(MmsPage, TitleGoesOutInItsCharacterType)
{
    struct Case {
        const char* charset;
        std::string title;
        std::string sent;  // empty: refused with `refused`
        std::string refused;
    } cases[] = {
        {"ASCII", "Hello", "Hello", ""},
        {"ASCII", "Caf\u00E9", "",
         "The title may hold only characters of the character type \"ASCII\", but its character \"\u00E9\" (U+00E9) at "
         "position 4 has no code in it!"},
        {"UTF8", "Caf\u00E9 \u4F60", "Caf\xC3\xA9 \xE4\xBD\xA0", ""},
        {"UCS2", "A\u00E9\u4F60\U0001F600", "004100E94F60D83DDE00", ""},
        {"GBK", "\u4F60\u597D ok", "\xC4\xE3\xBA\xC3 ok", ""},
        {"GBK", "a\u05E9", "",
         "The title may hold only characters of the character type \"GBK\", but its character \"\u05E9\" (U+05E9) at "
         "position 2 has no code in it!"},
        {"", "Caf\u00E9", "Caf\u00E9", ""},
    };
    // Positions in the refusals count characters from 1, so the last letter of the four-letter
    // title is at 4 although it takes two bytes in UTF-8. In UCS2 the character U+1F600 goes out
    // as the pair D83D DE00. An empty character type passes the bytes through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.title);
        auto got = EncodeMmsTitle(c.title, c.charset);
        if (c.sent.empty()) {
            // Must stop the test when it fails, because the next line reads the error of the
            // result.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text, c.refused);
            MmsRequest r;
            r.title = c.title;
            r.titleCharset = c.charset;
            // The page's field check has to give the same message, so such a title is refused
            // before a send starts.
            EXPECT_EQ(CheckMmsFields(r), c.refused);
        } else {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(*got, c.sent);
        }
    }
}

TEST(MmsPage, SettingsRoundTrip)
{
    // The process id keeps test runs at the same time apart. A leftover file is removed first, so
    // the first load below meets no file and has to return the defaults.
    fs::path file = fs::temp_directory_path() / ("mms_config_" + std::to_string(::getpid()) + ".ini");
    fs::remove(file);
    EXPECT_EQ(LoadMmsSettings(file).titleType, 0);
    MmsSettings s;
    s.mmscUrl = "http://mmsc";
    s.proxy = "10.0.0.172";
    s.port = "80";
    s.phone = "138";
    s.title = "T";
    // The two types get different non-zero values, so a mix-up of the two or a value that was not
    // saved shows in the checks below.
    s.titleType = 2;
    s.textFileType = 1;
    s.textPath = "/x/t.txt";
    ASSERT_TRUE(SaveMmsSettings(file, s));
    MmsSettings back = LoadMmsSettings(file);
    EXPECT_EQ(back.mmscUrl, "http://mmsc");
    EXPECT_EQ(back.port, "80");
    EXPECT_EQ(back.titleType, 2);
    EXPECT_EQ(back.textFileType, 1);
    EXPECT_TRUE(back.textPath.empty()) << "the paths are written, never read back";
    fs::remove(file);
}

}  // namespace
}  // namespace corv
