// The program started on files it cannot use. Settings files it refuses: a FIFO "registry.ini", a
// "secrets.ini" that is a link to a device and a "ports.ini" far too large; the program starts without
// blocking, names each file with its reason in the window, and leaves the files as they were. A data log file
// that takes no more bytes (the process may not write a larger file): the first text that cannot be written
// is told in the window with the log folder and the reason, once.
#include "orvanta/app/tests/shell_test_support.h"
#include "orvanta/app/tests/stored_module.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/app/main_frame.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <csignal>
#include <fstream>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kPortNr = 5;
constexpr std::size_t kOversized = kMaxProfileBytes + 1;
// The largest file this process may write: the current data log file already has this size.
constexpr std::uintmax_t kFileSizeLimit = 8 * 1024 * 1024;
constexpr const char* kLastLogName = "moduletest_20200101000000.txt";

test::ShellApp* g_app = nullptr;
std::filesystem::path g_configDir;
std::filesystem::path g_logDir;
std::unique_ptr<modemsim::ModemSim> g_sim;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

struct RefusedFile {
    const char* name;
    const char* reason;  // part of the reason the message gives
};
constexpr RefusedFile kRefused[] = {
    {"registry.ini", "not a regular file"},
    {"secrets.ini", "not a plain file"},
    {"ports.ini", "more than the"},
};

TEST(RefusedFiles, EachSettingsFileIsNamedWithItsReasonInTheWindowAndLeftAsItWas)
{
    test::ShellDriver driver{*g_app};
    ASSERT_TRUE(driver.Ready());
    for (const RefusedFile& file : kRefused) {
        SCOPED_TRACE(file.name);
        const std::string path = (g_configDir / file.name).string();
        ASSERT_TRUE(driver.WaitForMessage(path)) << "not named in the window";
        const std::vector<std::string> texts = driver.MessagesHolding(path);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Settings file not used", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(file.reason), std::string::npos) << texts[0];
    }

    // The debug log holds each note on a line of its own.
    std::ifstream debugLog(WorkingDir() / "corvane_log.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(debugLog, line);)
        lines.push_back(line);
    for (const RefusedFile& file : kRefused) {
        SCOPED_TRACE(file.name);
        const std::string path = (g_configDir / file.name).string();
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.find(path) != std::string::npos; });
        ASSERT_NE(found, lines.end()) << "not in the debug log";
        EXPECT_EQ(found->rfind("[Corvane]-[", 0), 0u) << *found;
        EXPECT_EQ(found->find("[Corvane]-[", 1), std::string::npos) << "notes run together: " << *found;
    }

    struct stat st {};
    ASSERT_EQ(::lstat((g_configDir / "registry.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat((g_configDir / "secrets.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::filesystem::file_size(g_configDir / "ports.ini"), kOversized);
}

TEST(RefusedFiles, ADataLogFileThatTakesNoMoreBytesIsToldOnceWithItsFolder)
{
    test::ShellDriver driver{*g_app};
    ASSERT_TRUE(driver.Ready());
    ASSERT_TRUE(g_sim);
    // Connect, with the automatic initialisation: the module's answers are the first texts shown.
    CHomePanel* home = driver.Home();
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_CONNECT); });
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainView->SerialPort() != nullptr; }));
    const std::string told = DataLogWriteFailedText(g_logDir / kLastLogName);
    ASSERT_TRUE(driver.WaitForMessage(told)) << driver.ViewText();
    const std::vector<std::string> texts = driver.MessagesHolding(told);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find((g_logDir / kLastLogName).string() + ": File too large"), std::string::npos) << texts[0];

    // More texts shown: the failure is not told again.
    const std::size_t before = g_sim->Commands().size();
    g_pMainView->SendCommand("AT+CSQ", 0, true);
    ASSERT_TRUE(g_sim->WaitForCommands(before + 1, 10s));
    ASSERT_TRUE(test::WaitUntil([&] { return driver.ViewText().find("+CSQ:") != std::string::npos; }));
    EXPECT_EQ(driver.MessagesHolding(told).size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(g_logDir / kLastLogName), kFileSizeLimit) << "nothing was added";

    // Room again (the file was cut shorter): the next texts go into the file, whole, as the window showed them.
    // Full again (the file as large as the process may write): that second outage is told again, once.
    constexpr std::uintmax_t kRoom = 1000;
    const auto file = g_logDir / kLastLogName;
    std::filesystem::resize_file(file, kFileSizeLimit - kRoom);
    const auto sendCsq = [&] {
        const std::size_t commands = g_sim->Commands().size();
        const std::size_t shown = Count(driver.ViewText(), "+CSQ:");
        g_pMainView->SendCommand("AT+CSQ", 0, true);
        ASSERT_TRUE(g_sim->WaitForCommands(commands + 1, 10s));
        ASSERT_TRUE(test::WaitUntil([&] { return Count(driver.ViewText(), "+CSQ:") > shown; }));
        ASSERT_TRUE(test::OnUi([] { return true; }));  // the view's update, and its log write, are done
    };
    ASSERT_NO_FATAL_FAILURE(sendCsq());
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::file_size(file) > kFileSizeLimit - kRoom; }))
        << "the file took nothing after the room came";
    const std::uintmax_t size = std::filesystem::file_size(file);
    ASSERT_LE(size, kFileSizeLimit);
    std::string taken(size - (kFileSizeLimit - kRoom), '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(kFileSizeLimit - kRoom));
        ASSERT_TRUE(in.read(taken.data(), static_cast<std::streamsize>(taken.size())));
    }
    EXPECT_NE(driver.ViewText().find(taken), std::string::npos) << "not as shown: " << taken;
    EXPECT_EQ(driver.MessagesHolding(told).size(), 1u);

    std::filesystem::resize_file(file, kFileSizeLimit);
    ASSERT_NO_FATAL_FAILURE(sendCsq());
    ASSERT_TRUE(test::WaitUntil([&] { return driver.MessagesHolding(told).size() == 2; }))
        << "the second outage was not told";
    ASSERT_NO_FATAL_FAILURE(sendCsq());
    EXPECT_EQ(driver.MessagesHolding(told).size(), 2u) << "told twice in one outage";
    EXPECT_EQ(std::filesystem::file_size(file), kFileSizeLimit);
}

// The user points the log at a folder this process may not write into (and a new prefix, so a new file is
// started): the failure names the file in that folder and the reason.
TEST(RefusedFiles, ALogFolderThatCannotBeWrittenIsToldWhenTheSettingsAreSaved)
{
    test::ShellDriver driver{*g_app};
    ASSERT_TRUE(driver.Ready());
    const std::filesystem::path locked = g_logDir.parent_path() / "locked-logs";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::filesystem::path probe = locked / "probe";
    if (const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600); fd >= 0) {
        ::close(fd);
        std::filesystem::remove(probe);
        GTEST_SKIP() << "this process may write into any folder";
    }
    g_app->m_answers.Clear();

    driver.ClickTool(1);  // System parameters set
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    const auto replace = [&](int id, const std::string& text) {
        auto* edit = test::OnUi([&] { return static_cast<wxTextCtrl*>(dialog()->FindWindow(id)); });
        ASSERT_NE(edit, nullptr);
        driver.ClickWindow([edit] { return static_cast<wxWindow*>(edit); });
        ASSERT_TRUE(test::WaitUntil([edit] { return wxWindow::FindFocus() == edit; }));
        const std::size_t held = test::OnUi([edit] { return edit->GetValue().length(); });
        driver.Key(WXK_END);
        for (std::size_t i = 0; i < held; ++i)
            driver.Key(WXK_BACK);
        CallOnUi([&] { return driver.Sim().Text(text.c_str()); });
        ASSERT_TRUE(test::WaitUntil([edit, text] { return edit->GetValue().utf8_string() == text; }));
    };
    replace(CSysParamDlg::IDC_LOGPATH, locked.string());
    replace(CSysParamDlg::IDC_PREFIX, "locked");
    driver.ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(driver.WaitForMessage(std::string(kDataLogCreateFailed)));
    const std::vector<std::string> texts = driver.MessagesHolding(std::string(kDataLogCreateFailed));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(locked.string() + "/locked_"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("Permission denied"), std::string::npos) << texts[0];
    // Told after the save was: the module's own start-up notes may come between them on a busy machine.
    const std::vector<std::string> told = driver.Messages();
    const auto saved = std::find(told.begin(), told.end(), CSysParamDlg::kSavedText);
    const auto failed = std::find_if(told.begin(), told.end(), [](const std::string& text) {
        return text.find(kDataLogCreateFailed) != std::string::npos;
    });
    EXPECT_LT(saved, failed) << "the failure was told before the save";
    driver.ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));

    // Logging is off, as the message says: with the folder writable again, what is shown goes to no file, and
    // the dialog opened again shows "Auto save log" off until the user turns it on.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    test::OnUi([] {
        g_pMainFrame->DataView()->DisplayText(1, "shown after the failure\r\n");
        g_pMainFrame->DataView()->FlushDisplay();
        return true;
    });
    EXPECT_TRUE(std::filesystem::is_empty(locked)) << "logging went on";
    driver.ClickTool(1);  // System parameters set
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    EXPECT_FALSE(test::OnUi([&] { return dialog()->Check(CSysParamDlg::IDC_SAVELOG)->GetValue(); }));
    EXPECT_FALSE(test::OnUi([&] { return dialog()->FindWindow(CSysParamDlg::IDC_PREFIX)->IsEnabled(); }));
    driver.ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// Root writes into any folder: the process gives up that privilege (and the reading one beside it) before its
// first thread, so a folder without write permission is one for it too.
void DropFolderOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    (void)::syscall(SYS_capset, &header, data);
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    corv::DropFolderOverride();
    const int rc = corv::test::RunProgramTests(argc, argv, 0, corv::g_app, [](const corv::test::ProgramFolders& folders) {
        corv::g_configDir = corv::ConfigDir("Orvanta");
        // This run's debug log only: the notes of the start are read back from it.
        std::error_code removed;
        std::filesystem::remove(corv::WorkingDir() / "corvane_log.txt", removed);
        std::error_code ec;
        std::filesystem::create_directories(corv::g_configDir, ec);
        // A stored port, the module's: the program starts without asking for one.
        corv::g_sim = corv::test::StoredModule(folders, corv::kPortNr);
        if (!corv::g_sim)
            return false;

        if (::mkfifo((corv::g_configDir / "registry.ini").c_str(), 0600) != 0)
            return false;
        std::filesystem::create_symlink("/dev/zero", corv::g_configDir / "secrets.ini", ec);
        if (ec)
            return false;
        {
            std::ofstream ports(corv::g_configDir / "ports.ini", std::ios::binary);
            ports << "[ports]\n" << std::string(corv::kOversized - 8, ';');
            if (!ports.flush())
                return false;
        }

        // Logging on, continuing the last file, which is as large as this process may write a file.
        corv::g_logDir = folders.userDir / "logs";
        std::filesystem::create_directories(corv::g_logDir, ec);
        const auto sysparam = folders.paramDir / "sysparam.ini";
        (void)corv::WriteProfileString(sysparam, "sysparam", "savelog", "1");
        (void)corv::WriteProfileString(sysparam, "sysparam", "logpath", corv::g_logDir.string());
        (void)corv::WriteProfileString(sysparam, "sysparam", "logfilesize_limited", "2000000000");
        std::ofstream(folders.paramDir / corv::kLastLogNameFile) << corv::kLastLogName;
        std::ofstream(corv::g_logDir / corv::kLastLogName).close();
        std::filesystem::resize_file(corv::g_logDir / corv::kLastLogName, corv::kFileSizeLimit, ec);
        if (ec)
            return false;
        // A write past the limit fails with EFBIG: the program, started next, keeps the signal such a write
        // raises from ending it (the test leaves the signal as the program sets it).
        const rlimit limit{corv::kFileSizeLimit, corv::kFileSizeLimit};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
    corv::g_sim.reset();
    return rc;
}
