/*
 * Builds the Home page around its panel and supplies the callbacks through which the panel opens
 * and closes the port, sends bytes, shows status and stores what it learns about the module.
 * Nearly everything goes through g_pMainView or the application object, looked up when a callback
 * runs and tested for null, so the panel gets a neutral result when one is absent. The connected
 * port's record lives in the global g_connectedPortInfo: findModulePorts updates it and the
 * settings callback reads it back.
 */
#include "orvanta/app/pages/home_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/home_panel.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/message_box.h"

#include "platform/wx/ui_thread.h"

#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <filesystem>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace corv {

ModulePortInfo g_connectedPortInfo;

namespace {

// Gives null when the running application is not a COrvantaApp, so callers test the result before
// using it.
COrvantaApp* App() { return dynamic_cast<COrvantaApp*>(wxTheApp); }

// Built from the configured settings, not from the open port, so it gives text while the port is
// closed as well; without the application it is empty.
std::string PortSummary()
{
    COrvantaApp* app = App();
    if (!app)
        return {};
    const CommPortSettings& c = app->m_commPort;
    return corv::FormatPortSummary(c.port, c.bautrate, c.databits, c.stopbits, c.verifymode, c.flowctrl);
}

}  // namespace

CHomePage::CHomePage(wxWindow* parent) : CFeaturePage(parent, PageKind::Home, 145)
{
    COrvantaApp* app = App();
    HomePageServices s;
    s.portNumber = [] { return App() ? App()->m_commPort.port : 0; };
    // The settings are read at the moment of opening, so edits made since the page was built take
    // effect. Only a result of 1 from OpenCommport counts as success.
    s.openPort = [] {
        COrvantaApp* a = App();
        if (!a || !g_pMainView)
            return false;
        const CommPortSettings& c = a->m_commPort;
        return g_pMainView->OpenCommport(c.port, c.bautrate, c.databits, c.stopbits, c.verifymode, c.flowctrl,
                                         a->m_sysParam.portbuffer) == 1;
    };
    s.closePort = [] {
        if (g_pMainView)
            g_pMainView->CloseCommport();
    };
    s.portOpen = [] { return g_pMainView && g_pMainView->SerialPort(); };
    s.channel = []() -> AtChannel* {
        return g_pMainView && g_pMainView->SerialPort() ? &g_pMainView->Port().Channel() : nullptr;
    };
    // The panel gets the address of the application's own flag, so a change on either side is seen
    // by the other at once; a copy would drift apart.
    s.busy = app ? &app->m_bBusy : nullptr;
    s.portConnected = app ? &app->m_bPortConnected : nullptr;
    // A new snapshot on each call. The port kind and interface come from the record that
    // findModulePorts fills, so they are current only after that has run for the port in use.
    s.settings = [] {
        HomeSettings h;
        h.family = COrvantaApp::GetModuleFamily();
        h.family1Subtype = COrvantaApp::GetFamily1Subtype();
        if (COrvantaApp* a = App())
            h.baudRate = a->m_commPort.bautrate;
        h.portKind = g_connectedPortInfo.kind;
        h.interfaceIndex = g_connectedPortInfo.interfaceIndex;
        return h;
    };
    s.findModulePorts = [] {
        COrvantaApp* a = App();
        if (!a)
            return;
        // Both calls write to the application's one port list, and they come before the lookup
        // that matches the configured port number.
        ListModulePorts(false, &a->m_modulePorts);
        ListModulePorts(true, &a->m_modulePorts);
        a->FindModulePort(&g_connectedPortInfo, a->m_commPort.port);
    };
    s.setPortPane = [](const std::string& text) {
        // Fields count from 0, so 2 is the third one. The status bar is tested first because
        // setting text on a frame without one is an error in wxWidgets.
        if (wxFrame* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()); frame && frame->GetStatusBar())
            frame->SetStatusText(wxString::FromUTF8(text), 2);
    };
    s.messageBox = [](const std::string& text) {
        // The host's prompt object is preferred; the plain message box is the fallback while the
        // main view or its prompt does not exist.
        if (g_pMainView && g_pMainView->Prompt())
            g_pMainView->Prompt()->MessageBox(text, wxOK);
        else
            ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK);
    };
    s.portSummary = PortSummary;
    s.note = [](const std::string& text) { DisplayText(DISPLAY_NOTE, text); };
    s.signalFromCsq = [](int family, int csq) {
        if (g_pMainView && g_pMainView->TitleBar())
            g_pMainView->TitleBar()->SetSignalFromCsq(family, csq);
    };
    s.signalLevel = [](int level) {
        if (g_pMainView && g_pMainView->TitleBar())
            g_pMainView->TitleBar()->SetSignalLevel(level);
    };
    // Each family keeps its subtype in a setting of its own, and a family other than 0, 1 or 2
    // stores nothing. The subtype is stored before the voice page is told, so that page can
    // already read the new value.
    s.identified = [](const ModuleIdentity& identity) {
        if (identity.family == 0)
            COrvantaApp::SetFamily0Subtype(identity.subtype);
        else if (identity.family == 1)
            COrvantaApp::SetFamily1Subtype(identity.subtype);
        else if (identity.family == 2)
            COrvantaApp::SetFamily2Subtype(identity.subtype);
        // WM_MODULE_IDENTIFIED, sent: the voice call page has taken the module's audio set when this returns.
        CallOnUi([] {
            if (g_pVoiceCallPage)
                g_pVoiceCallPage->OnModuleIdentified();
        });
    };
    s.modelMismatch = [] {
        if (g_pMainView)
            g_pMainView->Port().EnqueueAtJob(AtJob{AT_JOB_MODEL_MISMATCH, {}, {}, {}});
    };
    // Without a main view both codes stay at their defaults, so the caller still gets a valid
    // object.
    s.resolveImsi = [](std::string_view imsi) {
        SimNetworkCodes codes;
        if (g_pMainView) {
            const SimNetwork n = g_pMainView->LoadApnForSim(imsi);
            codes.mcc = n.mcc;
            codes.mnc = n.mnc;
        }
        return codes;
    };
    s.simNetwork = [this](const SimNetworkCodes& codes) {
        // Queued on the page and run later by the UI thread's event loop. The codes are captured
        // by value because the caller's object may be gone by then; code that runs straight after
        // this call can still see the old values.
        CallAfter([codes] {
            if (COrvantaApp* a = App()) {
                a->m_strMcc = codes.mcc;
                a->m_strMnc = codes.mnc;
            }
        });
    };
    // The direct-send tools: straight to the open port, past the send engine.
    s.writeDirect = [](std::string_view bytes) -> Status {
        CSerialPort* port = g_pMainView ? g_pMainView->SerialPort() : nullptr;
        // A closed port is reported as an error status, unlike the RTS callback below, which does
        // nothing in that case.
        if (!port)
            return Error::Make(ErrorKind::InvalidArgument, "No port is open!");
        return port->QueueWrite(bytes.data(), static_cast<int>(bytes.size()));
    };
    s.showSent = [](const std::string& text) { DisplayText(DISPLAY_SENT, text); };
    s.setRts = [](bool on) {
        if (CSerialPort* port = g_pMainView ? g_pMainView->SerialPort() : nullptr)
            port->SetRts(on);
    };
    // An empty optional means that no port is open. Otherwise the result is built from the port
    // object open at this moment, so it should be fetched anew for each transfer.
    s.fileSendPort = []() -> std::optional<HomeFileSendDeps> {
        CSerialPort* port = g_pMainView ? g_pMainView->SerialPort() : nullptr;
        if (!port)
            return std::nullopt;
        return HomeFileSendDepsFor(*port);
    };
    s.sendFilePath = [] { return App() ? App()->m_registry.m_strSendFilePath : std::string(); };
    s.setSendFilePath = [](const std::string& path) {
        if (COrvantaApp* a = App())
            a->m_registry.m_strSendFilePath = path;
    };
    s.chooseSendFile = [this] {
        CFileDialog_language dialog(true, " ", (std::filesystem::path(wxGetHomeDir().utf8_string()) / "*.*").string(),
                                    "TO transfer file (*.*)|*.*||", this);
        return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
    };
    // Same as openPort except that the caller gives the buffer size, and the stored portbuffer
    // setting is neither used nor changed.
    s.openPortWithBuffer = [](int portBuffer) {
        COrvantaApp* a = App();
        if (!a || !g_pMainView)
            return false;
        const CommPortSettings& c = a->m_commPort;
        return g_pMainView->OpenCommport(c.port, c.bautrate, c.databits, c.stopbits, c.verifymode, c.flowctrl,
                                         portBuffer) == 1;
    };
    m_panel = new CHomePanel(this, std::move(s));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
}

void CHomePage::OnPortLost() { m_panel->OnPortLost(); }

void CHomePage::FormatPortSummary()
{
    // Goes up on every call, whether or not the text shown has changed.
    ++m_nPortSummaryRefreshes;
    m_panel->FormatPortSummary();
}

}  // namespace corv
