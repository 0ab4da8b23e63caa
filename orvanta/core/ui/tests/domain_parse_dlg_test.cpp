// The Domain parse dialog under a virtual display, driven by keys and clicks while its modal loop runs on
// the UI thread; the resolver is the machine's own for local names and a table for the rest.
#include "orvanta/core/ui/domain_parse_dlg.h"

#include "platform/wx/ui_thread.h"

#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;

TEST(DomainLookup, TheMachinesResolverForLocalNames)
{
    auto local = ResolveIpv4("127.0.0.1");
    ASSERT_TRUE(local) << local.error().text;
    EXPECT_EQ(AddressLines(*local), "127.0.0.1\r\n");
    auto dotted = ResolveIpv4("10.1.2.3");  // a dotted address is its own answer, without a query
    ASSERT_TRUE(dotted);
    EXPECT_EQ(*dotted, std::vector<std::string>{"10.1.2.3"});
    auto name = ResolveIpv4("localhost");
    ASSERT_TRUE(name) << name.error().text;
    EXPECT_NE(std::find(name->begin(), name->end(), "127.0.0.1"), name->end());
    // An empty name must come back as an error, not as a success with an empty list.
    EXPECT_FALSE(ResolveIpv4(""));

    // Every IPv4 name of /etc/hosts resolves to what the system's own lookup tool lists, in its order.
    std::ifstream hosts("/etc/hosts");
    std::string line;
    int compared = 0;
    while (std::getline(hosts, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address, host;
        // Blank and pure comment lines yield no first word; an address without a dot, such as ::1,
        // is not IPv4.
        if (!(words >> address) || address.find('.') == std::string::npos)
            continue;
        while (words >> host) {
            std::vector<std::string> expected;
            if (FILE* p = ::popen(("getent ahostsv4 '" + host + "'").c_str(), "r")) {
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, p)) {
                    std::string first = std::string(buffer).substr(0, std::string(buffer).find(' '));
                    // getent prints an address once per socket type, so repeats are dropped while
                    // the order of first appearance stays, because the comparison below checks
                    // order too.
                    if (std::find(expected.begin(), expected.end(), first) == expected.end())
                        expected.push_back(first);
                }
                ::pclose(p);
            }
            auto got = ResolveIpv4(host);
            ASSERT_TRUE(got) << host;
            EXPECT_EQ(*got, expected) << host;
            ++compared;
        }
    }
    // An unreadable or empty hosts file would make the loop pass without comparing anything.
    EXPECT_GT(compared, 0);
    EXPECT_EQ(AddressLines({"1.2.3.4", "5.6.7.8", "9.10.11.12"}), "1.2.3.4\r\n5.6.7.8\r\n9.10.11.12\r\n");
}

// The test body runs on its own thread, while the dialog lives on the UI thread's stack inside the
// function Open() hands over. The pointer to it is therefore good only while ShowModal runs, and
// the controls are reached through CallOnUi or a wait.
class DomainParseDialog : public ::testing::Test {
protected:
    // A failed assertion can leave the dialog open. Its function still writes to this fixture
    // after ShowModal returns, so it has to end before the fixture is destroyed.
    void TearDown() override
    {
        test::CloseOwnModalLeftOpen(dialog != nullptr, closed);
    }
    void Open()
    {
        ASSERT_TRUE(RunOnUi([this] {
            const HostResolver table = [this](std::string_view host) -> Result<std::vector<std::string>> {
                // Counted before the name is matched, so failed lookups count as well.
                ++lookups;
                if (host == "three.example")
                    return std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"};
                if (host == "10.9.8.7")
                    return std::vector<std::string>{"10.9.8.7"};
                return Error::Make(ErrorKind::NotFound, "no such host");
            };
            CDomainParseDlg dlg(nullptr, [this](const std::string& text) {
                std::lock_guard lock(m_lock);
                messages.push_back(text);
            }, table);
            // Set before ShowModal, which returns only once the dialog is closed, and cleared
            // before dlg is destroyed. The closed flag comes last: whoever sees it true finds the
            // pointer already null.
            dialog = &dlg;
            dlg.ShowModal();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return dialog; }));
    }
    void ClickAt(wxPoint screen)
    {
        CallOnUi([&] { return sim.MouseMove(screen); });
        CallOnUi([&] { return sim.MouseDown(); });
        CallOnUi([&] { return sim.MouseUp(); });
    }
    void ClickGet()
    {
        ClickAt(*CallOnUi([&] {
            return dialog->FindWindow(CDomainParseDlg::IDC_GET_IP)->GetScreenRect().GetPosition() + wxPoint(20, 10);
        }));
    }
    // Under the virtual display a click does not move GTK's focus into an entry: the focus follows by hand,
    // the keys themselves are typed.
    void TypeHost(const std::string& text)
    {
        ClickAt(*CallOnUi([&] { return dialog->HostEdit()->GetScreenRect().GetPosition() + wxPoint(8, 8); }));
        CallOnUi([&] { dialog->HostEdit()->SetFocus(); });
        ASSERT_TRUE(test::WaitUntil([&] { return dialog->HostEdit()->HasFocus(); }));
        // Select all, so that the typing replaces the old name; otherwise the second name would
        // become "three.exampleno-such-host".
        CallOnUi([&] { return sim.Char('a', wxMOD_CONTROL); });
        CallOnUi([&] { return sim.Text(text.c_str()); });
        // The keys arrive as events, so a click on the button before this could look up half a
        // name. A failure here ends only this helper, not the test that called it.
        ASSERT_TRUE(test::WaitUntil([&] { return dialog->HostEdit()->GetValue() == text; }));
    }
    std::string ResultText() { return *CallOnUi([&] { return dialog->ResultEdit()->GetValue().utf8_string(); }); }
    std::string Host() { return *CallOnUi([&] { return dialog->HostEdit()->GetValue().utf8_string(); }); }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_lock);
        return messages;
    }

    wxUIActionSimulator& sim = test::Simulator();
    CDomainParseDlg* dialog = nullptr;
    std::atomic<bool> closed{false};
    std::atomic<int> lookups{0};
    std::mutex m_lock;
    std::vector<std::string> messages;
};

TEST_F(DomainParseDialog, ListsAddressesKeepsThemOnAFailureAndClosesWithEsc)
{
    Open();
    // The static 1094 the dialog does not use is there, hidden.
    EXPECT_EQ(CallOnUi([this] {
                  wxWindow* unused = dialog->FindWindow(CDomainParseDlg::IDC_UNUSED);
                  return unused ? (unused->IsShown() ? "shown" : "hidden") : "missing";
              }).value_or("?"),
              std::string("hidden"));
    // Nothing typed: the button does nothing.
    ClickGet();
    // Nothing visible changes that could be waited for; an empty round trip gives the UI thread a
    // turn before the count is read.
    CallOnUi([] {});
    EXPECT_EQ(lookups.load(), 0);

    TypeHost("three.example");
    ClickGet();
    ASSERT_TRUE(test::WaitUntil([this] { return !dialog->ResultEdit()->GetValue().empty(); }));
    EXPECT_EQ(ResultText(), "192.0.2.1\r\n192.0.2.2\r\n192.0.2.3\r\n");

    // Enter does not close the dialog and looks nothing up.
    CallOnUi([&] { return sim.Char(WXK_RETURN); });
    CallOnUi([] {});
    EXPECT_FALSE(closed.load());

    TypeHost("no-such-host");
    ClickGet();
    // The emptied host field is the sign that the failure was handled; the addresses of the
    // earlier lookup must survive it.
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->HostEdit()->GetValue().empty(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid name!"});
    EXPECT_EQ(ResultText(), "192.0.2.1\r\n192.0.2.2\r\n192.0.2.3\r\n");

    TypeHost("10.9.8.7");
    ClickGet();
    // Comparing the whole text shows that a new answer replaces the three old lines instead of
    // being added to them.
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->ResultEdit()->GetValue() == "10.9.8.7\r\n"; }));

    CallOnUi([&] { return sim.Char(WXK_ESCAPE); });
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace corv
