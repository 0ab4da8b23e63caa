/*
 * Runs a modal guide as a small state machine: m_nGuideStep says which step the next press of
 * "Next" performs, and it moves on only when that step has succeeded, so a failed step can simply
 * be tried again. OnNext starts one worker thread per press. The worker does the waiting and
 * passes each access to the dialog's controls through CallOnUi, while the real work is left to the
 * TCP/UDP page. Both buttons stay disabled during a step, so two steps never overlap.
 */
#include "orvanta/dataconn/ui/echo_guide_dlg.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/dataconn/ui/tcpudp_panel.h"
#include "platform/format.h"
#include "platform/wx/ui_thread.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

controls::CShadeButton* GuideButton(wxWindow* parent, int id, const wxString& label)
{
    return controls::PageShadeButton(parent, id, label, wxSize(80, 26));
}

}  // namespace

CEchoGuideDlg::CEchoGuideDlg(wxWindow* parent, CTcpUdpPanel* page, std::string port, std::string server)
    : wxDialog(parent, wxID_ANY, "Echo show", wxDefaultPosition, wxSize(460, 230)),
      m_strPort(std::move(port)), m_strServer(std::move(server)), m_page(page)
{
    SetBackgroundColour(kPageGrey);
    m_title = new wxStaticText(this, IDC_TITLE, "Step 1");
    m_title->SetForegroundColour(kCaptionRed);
    m_title->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD)));
    m_text = new wxTextCtrl(this, IDC_TEXT, wxEmptyString, wxDefaultPosition, wxSize(-1, 100),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    // Never shown; it only carries the port number the guide will use.
    auto* hiddenPort = new wxTextCtrl(this, IDC_PORT);
    hiddenPort->Hide();
    m_next = GuideButton(this, IDC_NEXT, "Next");
    m_exit = GuideButton(this, IDC_EXIT, "Exit");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(m_next, 0, wxRIGHT, 8);
    buttons->Add(m_exit, 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_title, 0, wxALL, 8);
    top->Add(m_text, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // Enter, Esc and the close box do nothing: only "Exit" ends the guide.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
    });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });

    // The text shows the port as it was handed in, while m_port takes its number: "7001" gives
    // 7001, and a text that is no whole number gives 0.
    if (!m_strPort.empty()) {
        m_port = static_cast<int>(ParseWholeNumber(m_strPort).value_or(0));
        SetStep("Step 1", "Set the IP address and Port number of Echo server\r\nThe Port is \"" + m_strPort + "\"\r\n");
    } else {
        m_port = 6003;
        SetStep("Step 1", "Set the IP address and Port number of Echo server\r\nThe Port is \"6003\"\r\n");
    }
    hiddenPort->ChangeValue(wxString::Format("%d", m_port));
}

// A std::thread destroyed while joinable terminates the program, so the last worker is joined
// first. "Exit" becomes usable again only in a step's last UI call, so after it the worker has
// next to nothing left to do.
CEchoGuideDlg::~CEchoGuideDlg()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::string CEchoGuideDlg::Title() const { return m_title->GetLabel().utf8_string(); }

std::string CEchoGuideDlg::Text() const { return m_text->GetValue().utf8_string(); }

// Touches controls, so it must run on the UI thread; the worker calls it inside CallOnUi. Moving
// the insertion point to the end keeps the newest text in view.
void CEchoGuideDlg::SetStep(const char* title, const std::string& text)
{
    m_title->SetLabel(title);
    m_text->ChangeValue(wxString::FromUTF8(text));
    m_text->SetInsertionPointEnd();
}

void CEchoGuideDlg::OnNext()
{
    // The worker of the previous step has to be joined before its thread object can be assigned
    // again. "Next" was enabled by that worker's last call, so the wait is short.
    if (m_thread.joinable())
        m_thread.join();
    m_next->Disable();
    m_exit->Disable();
    m_thread = std::thread([this] {
        try {
            EchoGuideThread();
        } catch (const std::exception&) {
        }
    });
}

// Runs on the worker. References captured by the lambdas stay valid because the dialog joins this
// thread before it goes.
void CEchoGuideDlg::EchoGuideThread()
{
    bool keepNextDisabled = false;
    switch (m_nGuideStep.load()) {
    case 0:
        CallOnUi(
            [this] {
                m_page->PrepareEchoServerSettings(m_port);
                SetStep("Step 2", "Connect to the Echo server\r\n(the detail process of the connection is shown as the "
                                  "right part of the main interface)\r\n");
            },
            this);
        m_nGuideStep = 1;
        break;
    case 1: {
        // The caption of the page's button is the sign of a connection: it reads "Close" while one
        // is open. If the UI call gives no value, that counts as not connected.
        const bool connected = CallOnUi([this] { return m_page->ConnectCaption() == "Close"; }, this).value_or(false);
        bool passed = connected;
        if (!connected) {
            Event& done = m_page->ConnectDone();
            // Cleared before the connect starts: a signal left from an earlier connect would
            // otherwise end the wait at once.
            done.Reset();
            CallOnUi([this] { m_page->OnConnect(); }, this);
            // Bounded: a connect that never ends must not leave the guide without a way out.
            done.Wait(std::chrono::milliseconds(kConnectWaitMs));
            done.Reset();
            // The wait's own result is not used. A timeout and a refused connection both leave the
            // caption at something other than "Close", and both count as a failure.
            passed = CallOnUi([this] { return m_page->ConnectCaption() == "Close"; }, this).value_or(false);
        }
        if (passed) {
            CallOnUi(
                [this] {
                    SetStep("Step 3", "Retrieve the IMEI of the module\r\nBuild the relation to the Echo server by "
                                      "sending special package data which include the module's IMEI\r\n");
                },
                this);
            m_nGuideStep = 2;
        } else {
            CallOnUi([this] { m_page->ShowMessage("Fail to connect to Echo server, please retry!", this); }, this);
        }
        break;
    }
    case 2:
        // Called directly on the worker, not through CallOnUi. Any result but 0 counts as success.
        if (m_page->RunEchoStep() != 0) {
            CallOnUi(
                [this] {
                    SetStep("Step 4", "Exit from this dialog and you can send the data to Echo server regardless of "
                                      "the specific data format!\r\n");
                },
                this);
            m_nGuideStep = 3;
            // The last step is done, so "Next" stays grey and only "Exit" is left.
            keepNextDisabled = true;
        } else {
            CallOnUi([this] { m_page->ShowMessage("Fail to build relation to Echo server, please retry!", this); }, this);
        }
        break;
    default:
        m_nGuideStep = m_nGuideStep.load() + 1;
        break;
    }
    // Reached after success and failure alike, so "Exit" comes back after each step that ran to
    // its end.
    CallOnUi(
        [this, keepNextDisabled] {
            if (!keepNextDisabled)
                m_next->Enable();
            m_exit->Enable();
        },
        this);
}

}  // namespace corv
