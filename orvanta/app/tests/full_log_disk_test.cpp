// The data log folder on a file system that fills up: a small one of this process's own (a memory file
// system in a mount namespace of the process, gone with it). A long log reloaded into the data view meets
// the full disk: the failure is told once in the window with the folder, the file and the reason; no new log
// file is started while the file takes nothing, also when the size limit is passed or more texts come; the
// file keeps whole texts up to the failure; once there is room again, what is shown goes on into the same file.
#include "orvanta/app/tests/shell_test_support.h"
#include "orvanta/app/tests/stored_module.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/ui/send_panel.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/profile.h"
#include "platform/tests/own_disk.h"
#include "platform/wx/file_dialog_language.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kPortNr = 6;
constexpr const char* kDiskSize = "size=64k";
// Room left on the disk at the start: more than the first texts take, far less than the reloaded log.
constexpr unsigned long long kRoomAtStart = 16 * 1024;
constexpr const char* kLastLogName = "moduletest_20200101000000.txt";
constexpr std::string_view kOldText = "[2020-01-01 00:00:00:000_S:] from the last run\r\n";
constexpr int kReloadLines = 8000;  // about 320 KB: six times the size limit of 50000 bytes

test::ShellApp* g_app = nullptr;
std::unique_ptr<modemsim::ModemSim> g_sim;
std::filesystem::path g_disk;      // the small file system's mount point; empty when none could be made
std::string g_noDisk;              // why not
std::filesystem::path g_logDir;    // the log folder on it
std::filesystem::path g_filler;    // a file on it that takes the room the log does not get
std::filesystem::path g_reloaded;  // the log reloaded, elsewhere

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned long long RoomOnDisk()
{
    struct statvfs st {};
    if (::statvfs(g_disk.c_str(), &st) != 0)
        return 0;
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

// Grows the filler until the disk has no more than `room` bytes free.
bool FillDiskUpTo(unsigned long long room)
{
    std::ofstream filler(g_filler, std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (RoomOnDisk() > room) {
        if (!filler.write(block.data(), static_cast<std::streamsize>(block.size())) || !filler.flush())
            return room == 0;  // the last block may find no room
    }
    return true;
}

std::vector<std::string> LogFolderNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(g_logDir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class FullLogDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (g_disk.empty())
            GTEST_SKIP() << "no file system of this test's own: " << g_noDisk;
        ASSERT_TRUE(driver.Ready());
    }
    // Types AT+CSQ into the send panel and sends it with Return; waits until the module's whole answer shows
    // and the view has handed it to the data log (the view's update, queued before this test's next call).
    void SendFromPanel()
    {
        const std::string before = driver.ViewText();
        wxTextCtrl* field = test::OnUi([] { return g_pMainFrame->SendPanel()->CommandField(); });
        ASSERT_TRUE(test::TypeInto(field, "AT+CSQ"));
        driver.Key(WXK_RETURN);
        ASSERT_TRUE(test::WaitUntil([&] {
            const std::string now = driver.ViewText();
            return Count(now, "+CSQ: 20,99") > Count(before, "+CSQ: 20,99") && Count(now, "OK") > Count(before, "OK");
        })) << driver.ViewText();
        ASSERT_TRUE(test::OnUi([] { return true; }));
    }
    test::ShellDriver driver{*g_app};
};

TEST_F(FullLogDisk, AFullDiskIsToldOnceStartsNoFileAndTheLogGoesOnOnceThereIsRoom)
{
    const std::filesystem::path current = g_logDir / kLastLogName;
    ASSERT_TRUE(g_sim);
    // Connected without the automatic initialisation: only what the test sends talks to the module.
    CHomePanel* home = driver.Home();
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_AUTO_INIT); });
    ASSERT_TRUE(test::WaitUntil(
        [home] { return !static_cast<wxCheckBox*>(home->FindWindow(CHomePanel::IDC_AUTO_INIT))->GetValue(); }));
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_CONNECT); });
    ASSERT_TRUE(test::WaitUntil([] { return g_app->m_bPortConnected.load() != 0 && g_app->m_bBusy.load() == 0; }));
    ASSERT_NO_FATAL_FAILURE(SendFromPanel());
    const std::size_t answered = driver.ViewText().find("+CSQ: 20,99\r\n") + std::strlen("+CSQ: 20,99\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return ReadAll(current).size() >= kOldText.size() + answered; }))
        << "the first texts were not logged";

    // Setting > Reload AT log, the log named in the file dialog.
    driver.Choose(test::kSettingMenu, 6);
    const auto fileDialog = [] { return test::FindTopLevel<CFileChooserDialog>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return fileDialog() && fileDialog()->IsShownOnScreen(); }));
    ASSERT_TRUE(test::TypeInto(test::OnUi([&] { return fileDialog()->NameEdit(); }), g_reloaded.string()));
    driver.ClickWindow([&] { return fileDialog()->FindWindow(wxID_OK); });
    const std::string lastLine = "line " + std::to_string(kReloadLines - 1) + "\r\n";
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return test::FindTopLevel<CReloadProgressDlg>() == nullptr && fileDialog() == nullptr &&
                   driver.ViewText().find(lastLine) != std::string::npos;
        },
        std::chrono::minutes(2)));
    // The progress, when it showed, had the keyboard; the virtual display has no window manager to hand it back
    // to the main window when the user clicks there: the test does what the manager would.
    test::OnUi([] {
        g_pMainFrame->Raise();
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainFrame->IsActive(); }));

    // Told once, in the window: the folder, the file, the reason, and that the text is lost.
    const std::string told = DataLogWriteFailedText(current);
    ASSERT_TRUE(driver.WaitForMessage(told)) << driver.ViewText().size();
    const std::vector<std::string> texts = driver.MessagesHolding(told);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(std::string(kLastLogName) + " in " + g_logDir.string()), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(current.string() + ": No space left on device"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("is lost"), std::string::npos) << texts[0];
    EXPECT_EQ(driver.Messages().size(), 1u) << driver.Messages().back();

    // No new file although the reload passed the size limit many times. The file holds what was shown up to
    // the failure, as far as the disk had room, and then only whole texts (lines of the reloaded log) that
    // found room later, in their order.
    EXPECT_EQ(LogFolderNames(), std::vector<std::string>{kLastLogName});
    const std::string shown = driver.ViewText();
    const std::string atFailure = ReadAll(current);
    ASSERT_EQ(atFailure.substr(0, kOldText.size()), kOldText);
    const std::string logged = atFailure.substr(kOldText.size());
    const auto differ = std::mismatch(logged.begin(), logged.end(), shown.begin(), shown.end());
    const std::size_t common = static_cast<std::size_t>(differ.first - logged.begin());
    ASSERT_LT(common, shown.size()) << "the whole reload fitted";
    const std::size_t upTo = logged.rfind("\r\n", common == 0 ? 0 : common - 1);
    ASSERT_NE(upTo, std::string::npos);
    const std::size_t whole = upTo + 2;  // what was shown up to the failure, whole
    EXPECT_GE(whole, answered);
    EXPECT_LT(RoomOnDisk(), 8192u) << "the log did not take the room the disk had";
    std::size_t from = whole;
    for (std::size_t at = whole; at < logged.size();) {
        const std::size_t end = logged.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a text cut in two: " << logged.substr(at);
        const std::string line = logged.substr(at, end + 2 - at);
        const std::size_t found = shown.find(line, from);
        ASSERT_TRUE(found != std::string::npos && shown[found - 1] == '\n') << "not shown in this place: " << line;
        from = found + line.size();
        at = end + 2;
    }
    // The room freed by the text that did not fit is taken too; more is shown: nothing more is told, no file is
    // started, and the file keeps whole texts.
    ASSERT_TRUE(FillDiskUpTo(0));
    ASSERT_NO_FATAL_FAILURE(SendFromPanel());
    EXPECT_EQ(driver.Messages().size(), 1u) << driver.Messages().back();
    EXPECT_EQ(LogFolderNames(), std::vector<std::string>{kLastLogName});
    const std::string whileFull = ReadAll(current);
    EXPECT_EQ(whileFull.substr(0, atFailure.size()), atFailure);
    EXPECT_LT(whileFull.size(), atFailure.size() + 4096) << "the disk was not full";

    // Room again: what is shown from now on goes on into the same file.
    std::filesystem::remove(g_filler);
    const std::size_t roomFrom = driver.ViewText().size();
    ASSERT_NO_FATAL_FAILURE(SendFromPanel());
    const std::string after = driver.ViewText().substr(roomFrom);
    ASSERT_NE(after.find("+CSQ: 20,99"), std::string::npos);
    ASSERT_TRUE(test::WaitUntil([&] { return ReadAll(current).size() >= whileFull.size() + after.size(); }))
        << "the texts after the room came back were not logged";
    EXPECT_EQ(ReadAll(current), whileFull + after);
    EXPECT_EQ(LogFolderNames(), std::vector<std::string>{kLastLogName});
    EXPECT_EQ(driver.Messages().size(), 1u) << driver.Messages().back();
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    const int rc = corv::test::RunProgramTests(argc, argv, 0, corv::g_app, [](const corv::test::ProgramFolders& folders) {
        // Here, in the program's copy that runs the tests, and before its first thread.
        corv::g_disk = corv::test::MakeOwnDisk("corv-full-disk", corv::kDiskSize, &corv::g_noDisk);
        corv::g_sim = corv::test::StoredModule(folders, corv::kPortNr);
        if (!corv::g_sim)
            return false;

        corv::g_reloaded = folders.userDir / "reloaded.txt";
        {
            std::ofstream out(corv::g_reloaded, std::ios::binary);
            for (int i = 0; i < corv::kReloadLines; ++i)
                out << "[2024-01-02 03:04:05:006_" << (i % 2 ? 'R' : 'S') << ":] line " << i << "\r\n";
            if (!out.flush())
                return false;
        }
        if (corv::g_disk.empty())
            return true;  // the test says why it cannot run
        // Logging on with the default size limit, continuing the last file, which lies on the small disk.
        corv::g_logDir = corv::g_disk / "logs";
        corv::g_filler = corv::g_disk / "filler";
        std::error_code ec;
        std::filesystem::create_directories(corv::g_logDir, ec);
        std::ofstream(corv::g_logDir / corv::kLastLogName, std::ios::binary) << corv::kOldText;
        std::ofstream(folders.paramDir / corv::kLastLogNameFile) << corv::kLastLogName;
        const auto sysparam = folders.paramDir / "sysparam.ini";
        (void)corv::WriteProfileString(sysparam, "sysparam", "savelog", "1");
        (void)corv::WriteProfileString(sysparam, "sysparam", "logpath", corv::g_logDir.string());
        return corv::FillDiskUpTo(corv::kRoomAtStart);
    });
    corv::g_sim.reset();
    corv::test::RemoveOwnDisk(corv::g_disk);
    return rc;
}
