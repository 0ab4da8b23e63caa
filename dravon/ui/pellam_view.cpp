#include "dravon/ui/pellam_view.h"

#include "dravon/dravon_messages.h"
#include "dravon/hex_text.h"
#include "dravon/ui/dravon_prompt.h"
#include "dravon/ui/option_dlg.h"

#include "platform/wx/field_undo.h"
#include "platform/wx/wx_message_target.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

namespace corv::dravon {

namespace {

// Room a list column needs around its text: the header's margins and sort arrow space.
constexpr int kColumnPadding = 24;

// Line ends of the program's texts are CR LF; a text control wants LF alone.
// Characters each of the two panes holds at most.
constexpr long kPaneCharacters = 1L << 20;
// How long the window's thread hands text to the visible pane in one frame, in slices of at most this many
// characters, and how often such a frame comes while text waits. The time is measured, not the amount: on a
// machine that gives the window less time a frame takes less text, so keys and painting never wait behind
// the panes; a pane that falls behind the stream catches up later (the logs keep every byte).
constexpr auto kPaneTurn = std::chrono::milliseconds(4);
constexpr std::size_t kPaneSliceCharacters = 1024;
constexpr int kPaneFrameMs = 40;
// How often the status line, the information and the counts take the newest of the texts given to them.
constexpr int kDisplayFrameMs = 20;
// A pane shows a longer line (a chunk without line breaks, the hex form of a chunk) broken into lines of this
// length: the text control lays out and draws each line it shows as a whole, so the cost of every frame grows
// with the length of the lines in view.
constexpr std::size_t kPaneLineCharacters = 512;
// Time the window's thread spends on socket events in one turn before input and painting get theirs.
constexpr auto kSocketTurn = std::chrono::milliseconds(15);
constexpr auto kSocketPause = std::chrono::milliseconds(15);

// Breaks the lines of the text that would grow past kPaneLineCharacters; `column` is where the text starts on
// its line and becomes where it ends. In the hex pane (`pairs`) a line ends between two byte pairs, never inside
// one: a pair that would not fit whole starts the next line. `previous` is the character before the text.
wxString BreakLongLines(const wxString& text, std::size_t& column, bool pairs, wxUniChar& previous)
{
    if (column + text.length() <= (pairs ? kPaneLineCharacters - 1 : kPaneLineCharacters) &&
        text.find('\n') == wxString::npos) {
        column += text.length();
        if (!text.empty())
            previous = text.Last();
        return text;
    }
    wxString out;
    out.reserve(text.length() + text.length() / kPaneLineCharacters + 1);
    for (wxUniChar c : text) {
        if (c == '\n') {
            column = 0;
        } else if (column == kPaneLineCharacters ||
                   (pairs && column + 2 > kPaneLineCharacters && (previous == ' ' || previous == ':') && c != ' ')) {
            out += '\n';
            column = 0;
        }
        out += c;
        previous = c;
        if (c != '\n')
            ++column;
    }
    return out;
}

wxString ForDisplay(const std::string& text)
{
    wxString out = wxString::FromUTF8(text.data(), text.size());
    if (out.empty() && !text.empty())
        out = wxString::From8BitData(text.data(), text.size());  // bytes that are not UTF-8: shown as Latin-1
    out.Replace("\r\n", "\n");
    return out;
}

std::string FromControl(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The text of a multi-line data edit as the data it stands for: each line break the user typed is CR LF, as
// peers of line-based protocols expect (the toolkit's edit keeps LF alone).
std::string DataFromControl(const wxString& text)
{
    wxString data = text;
    data.Replace("\r\n", "\n");
    data.Replace("\n", "\r\n");
    return FromControl(data);
}

// Data kept from a data edit, put back into it: its CR LF become the edit's own line breaks.
wxString DataToControl(const std::string& data)
{
    wxString text = wxString::FromUTF8(data);
    text.Replace("\r\n", "\n");
    return text;
}

// The form's fonts are given as a character cell (height with its leading, average width). GTK sizes a font
// by its em, about four fifths of the cell; the width follows from the face.
wxFont VerdanaFont(int height, wxFontWeight weight)
{
    return wxFont(wxSize(0, height * 4 / 5), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Verdana");
}

}  // namespace

// The view's message target, through which the server core and its event loop reach the window. A socket
// event loop posts WM_SOCKET_EVENTS_READY whenever events wait; here it only sets the view's flag, and the one
// message that wakes the window is posted when the flag turns on. The window then takes the events in turns
// of its own, never a queue of messages that would keep the toolkit from input and painting.
class CPellamView::SocketWakeTarget : public MessageTarget {
public:
    SocketWakeTarget(WxMessageTarget& inner, std::atomic<bool>& ready) : m_inner(inner), m_ready(ready) {}
    using MessageTarget::Post;
    using MessageTarget::Send;
    void Post(Message message) override
    {
        if (message.id == WM_SOCKET_EVENTS_READY && m_ready.exchange(true))
            return;
        m_inner.Post(std::move(message));
    }
    LRESULT Send(Message message) override { return m_inner.Send(std::move(message)); }

private:
    WxMessageTarget& m_inner;
    std::atomic<bool>& m_ready;
};

CPellamView::CPellamView(wxWindow* parent, std::filesystem::path folder, CDravonPrompt& prompt)
    : wxPanel(parent, wxID_ANY),
      m_folder(std::move(folder)),
      m_prompt(prompt),
      m_timer(this, kStartupTimer),
      m_socketTimer(this, kSocketTimer),
      m_paneTimer(this, kPaneTimer),
      m_displayTimer(this, kDisplayTimer)
{
    m_target = std::make_unique<WxMessageTarget>(this, [this](const Message& message) { return OnMessage(message); });
    m_wakeTarget = std::make_unique<SocketWakeTarget>(*m_target, m_socketEventsReady);
    m_core = std::make_unique<ServerCore>(*m_wakeTarget, m_folder);
    BuildForm();
    ApplyFonts();

    Bind(wxEVT_TIMER, &CPellamView::OnTimer, this, kStartupTimer);
    Bind(wxEVT_TIMER, &CPellamView::OnSocketTimer, this, kSocketTimer);
    Bind(wxEVT_TIMER, &CPellamView::OnPaneTimer, this, kPaneTimer);
    Bind(wxEVT_TIMER, &CPellamView::OnDisplayTimer, this, kDisplayTimer);
    Bind(wxEVT_BUTTON, &CPellamView::OnStartServer, this, IDC_START_SERVER);
    Bind(wxEVT_CHOICE, &CPellamView::OnShowFormat, this, IDC_SHOW_FORMAT);
    Bind(wxEVT_CHECKBOX, &CPellamView::OnSaveAllLog, this, IDC_SAVE_ALL_LOG);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CPellamView::OnItemChanged, this, IDC_LIST);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CPellamView::OnItemChanged, this, IDC_LIST);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CPellamView::OnItemChanged, this, IDC_LIST);
    // Labels may be edited but are never kept.
    Bind(wxEVT_LIST_END_LABEL_EDIT, [](wxListEvent& e) { e.Veto(); }, IDC_LIST);
    Bind(wxEVT_BUTTON, &CPellamView::OnCloseSelected, this, IDC_CLOSE_CONNECTION);
    Bind(wxEVT_BUTTON, &CPellamView::OnReset, this, IDC_RESET);
    Bind(wxEVT_BUTTON, &CPellamView::OnManualSend, this, IDC_MANUAL_SEND);
    Bind(wxEVT_BUTTON, &CPellamView::OnAutoSend, this, IDC_AUTO_SEND);
    const auto allRows = [this](bool on) {
        on ? m_core->OnEnableAll() : m_core->OnDisableAll();
        SyncList();
        HighlightCurrentRow();
        RefreshAutoSendTarget();
        RefreshManualTarget();
    };
    Bind(wxEVT_BUTTON, [allRows](wxCommandEvent&) { allRows(true); }, IDC_ENABLE_ALL);
    Bind(wxEVT_BUTTON, [allRows](wxCommandEvent&) { allRows(false); }, IDC_DISABLE_ALL);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshAutoSendTarget(); }, IDC_AUTO_TARGET);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshManualTarget(); }, IDC_MANUAL_TARGET);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_autoSend->Enable(!m_autoData->IsEmpty()); }, IDC_AUTO_DATA);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_manualSend->Enable(!m_manualData->IsEmpty()); }, IDC_MANUAL_DATA);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { RefreshAutoReplyState(); }, IDC_REPLY_DATA);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshAutoReplyState(); }, IDC_REPLY_SOURCE);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshAutoReplyState(); }, IDC_REPLY_FORMAT);
    // A new connection takes its auto-reply flag from this choice as it stands when the peer arrives.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshAutoReplyState(); }, IDC_DEFAULT_AUTO_REPLY);
}

MessageTarget& CPellamView::Target()
{
    return *m_wakeTarget;
}

CPellamView::~CPellamView()
{
    OnDestroy();
}

void CPellamView::BuildForm()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Server row: Start/End Server and the server status.
    auto* server = new wxBoxSizer(wxHORIZONTAL);
    m_startServer = new wxButton(this, IDC_START_SERVER, "Start Server", wxDefaultPosition, wxSize(160, 36));
    m_serverStatus = new wxTextCtrl(this, IDC_SERVER_STATUS, "", wxDefaultPosition, wxSize(220, 36), wxTE_READONLY);
    server->Add(m_startServer, 0, wxRIGHT, 8);
    server->Add(m_serverStatus, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(server, 0, wxALL, 6);

    // Connections and the current connection.
    auto* connections = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(440, 190),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxLC_EDIT_LABELS);
    m_list->EnableCheckBoxes();
    // The widths of the original form, widened where this system's font needs more for the header or for the
    // widest value a column holds (a six-digit ID beside the check box, a full dotted address, a time).
    struct Column {
        const char* header;
        int width;
        const char* widest;
    };
    const Column columns[] = {{"Auto Reply", 58, " 100000"},
                              {"IP Address", 110, "255.255.255.255"},
                              {"Port", 60, "65535"},
                              {"Protocol", 45, "UDP"},
                              {"Time", 126, "2026-12-31 23:59:59"}};
    const int checkBox = wxRendererNative::Get().GetCheckBoxSize(m_list).x + 8;
    int total = 0;
    for (const Column& column : columns) {
        const bool first = &column == &columns[0];
        const int width = std::max({column.width, m_list->GetTextExtent(column.header).x + kColumnPadding,
                                    m_list->GetTextExtent(column.widest).x + kColumnPadding + (first ? checkBox : 0)});
        m_list->AppendColumn(column.header, wxLIST_FORMAT_LEFT, width);
        total += width;
    }
    m_list->SetMinSize(wxSize(std::max(440, total + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list) + 6), 190));
    connections->Add(m_list, 1, wxEXPAND | wxRIGHT, 6);

    auto* info = new wxStaticBoxSizer(wxVERTICAL, this, "Information");
    wxWindow* infoBox = info->GetStaticBox();
    m_information = new wxTextCtrl(infoBox, IDC_INFORMATION, "", wxDefaultPosition, wxSize(260, 52),
                                   wxTE_MULTILINE | wxTE_READONLY);
    info->Add(m_information, 0, wxEXPAND | wxALL, 3);
    auto* counts = new wxFlexGridSizer(2, wxSize(4, 4));
    counts->Add(new wxStaticText(infoBox, wxID_ANY, "Receive:"), 0, wxALIGN_CENTER_VERTICAL);
    m_receiveCount = new wxTextCtrl(infoBox, IDC_RECEIVE_COUNT, "", wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    counts->Add(m_receiveCount);
    counts->Add(new wxStaticText(infoBox, wxID_ANY, "Send:"), 0, wxALIGN_CENTER_VERTICAL);
    m_sendCount = new wxTextCtrl(infoBox, IDC_SEND_COUNT, "", wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    counts->Add(m_sendCount);
    info->Add(counts, 0, wxALL, 3);
    m_reset = new wxButton(infoBox, IDC_RESET, "Reset");
    info->Add(m_reset, 0, wxALL, 3);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(info, 0, wxEXPAND);
    m_closeConnection = new wxButton(this, IDC_CLOSE_CONNECTION, "Close Connection");
    side->Add(m_closeConnection, 0, wxTOP, 6);
    connections->Add(side, 0, wxEXPAND);
    top->Add(connections, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    // Show format, Save All Log and the two panes at one place.
    auto* format = new wxBoxSizer(wxHORIZONTAL);
    format->Add(new wxStaticText(this, wxID_ANY, "Show Format:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_showFormat = new wxChoice(this, IDC_SHOW_FORMAT);
    m_showFormat->Append("CHAR");
    m_showFormat->Append("HEX");
    m_showFormat->SetSelection(0);
    format->Add(m_showFormat, 0, wxRIGHT, 16);
    m_saveAllLog = new wxCheckBox(this, IDC_SAVE_ALL_LOG, "Save All Log");
    format->Add(m_saveAllLog, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(format, 0, wxALL, 6);

    auto* panes = new wxBoxSizer(wxVERTICAL);
    m_charPane = new wxTextCtrl(this, IDC_CHAR_PANE, "", wxDefaultPosition, wxSize(-1, 200),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL);
    m_hexPane = new wxTextCtrl(this, IDC_HEX_PANE, "", wxDefaultPosition, wxSize(-1, 200),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL);
    panes->Add(m_charPane, 1, wxEXPAND);
    panes->Add(m_hexPane, 1, wxEXPAND);
    m_hexPane->Hide();
    top->Add(panes, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_statusLine = new wxTextCtrl(this, IDC_STATUS_LINE, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    top->Add(m_statusLine, 0, wxEXPAND | wxALL, 6);

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(BuildAutoSendGroup(), 1, wxEXPAND | wxRIGHT, 6);
    groups->Add(BuildAutoReplyGroup(), 1, wxEXPAND | wxRIGHT, 6);
    groups->Add(BuildManualSendGroup(), 1, wxEXPAND);
    top->Add(groups, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    SetSizer(top);
}

wxStaticBoxSizer* CPellamView::BuildAutoSendGroup()
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Auto Send");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 4));
    grid->Add(new wxStaticText(box, wxID_ANY, "Target:"), 0, wxALIGN_CENTER_VERTICAL);
    m_autoTarget = new wxChoice(box, IDC_AUTO_TARGET);
    m_autoTarget->Append("Broadcast");
    m_autoTarget->Append("Select One");
    grid->Add(m_autoTarget);
    grid->Add(new wxStaticText(box, wxID_ANY, "Data Format:"), 0, wxALIGN_CENTER_VERTICAL);
    m_autoFormat = new wxChoice(box, IDC_AUTO_FORMAT);
    m_autoFormat->Append("Char");
    m_autoFormat->Append("HEX");
    grid->Add(m_autoFormat);
    wxTextValidator digits(wxFILTER_DIGITS);
    grid->Add(new wxStaticText(box, wxID_ANY, "Interval(mS):"), 0, wxALIGN_CENTER_VERTICAL);
    m_interval = new wxTextCtrl(box, IDC_INTERVAL, "", wxDefaultPosition, wxDefaultSize, 0, digits);
    grid->Add(m_interval);
    grid->Add(new wxStaticText(box, wxID_ANY, "Run Times:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* runs = new wxBoxSizer(wxHORIZONTAL);
    m_runTimes = new wxTextCtrl(box, IDC_RUN_TIMES, "", wxDefaultPosition, wxSize(70, -1), 0, digits);
    m_runsDone = new wxTextCtrl(box, IDC_RUNS_DONE, "", wxDefaultPosition, wxSize(60, -1), wxTE_READONLY);
    runs->Add(m_runTimes, 0, wxRIGHT, 4);
    runs->Add(m_runsDone);
    grid->Add(runs);
    group->Add(grid, 0, wxALL, 3);
    m_autoData = new wxTextCtrl(box, IDC_AUTO_DATA, "", wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    group->Add(m_autoData, 0, wxEXPAND | wxALL, 3);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_autoSend = new wxButton(box, IDC_AUTO_SEND, "Auto Send");
    m_autoTargetText = new wxTextCtrl(box, IDC_AUTO_TARGET_TEXT, "", wxDefaultPosition, wxSize(110, -1), wxTE_READONLY);
    row->Add(m_autoSend, 0, wxRIGHT, 4);
    row->Add(m_autoTargetText, 0, wxALIGN_CENTER_VERTICAL);
    group->Add(row, 0, wxALL, 3);
    return group;
}

wxStaticBoxSizer* CPellamView::BuildAutoReplyGroup()
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Auto Reply");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 4));
    grid->Add(new wxStaticText(box, wxID_ANY, "Default Auto Reply:"), 0, wxALIGN_CENTER_VERTICAL);
    m_defaultAutoReply = new wxChoice(box, IDC_DEFAULT_AUTO_REPLY);
    m_defaultAutoReply->Append("Disable");
    m_defaultAutoReply->Append("Enable");
    grid->Add(m_defaultAutoReply);
    grid->Add(new wxStaticText(box, wxID_ANY, "Reply Data:"), 0, wxALIGN_CENTER_VERTICAL);
    m_replySource = new wxChoice(box, IDC_REPLY_SOURCE);
    m_replySource->Append("Received Data");
    m_replySource->Append("Input Data");
    grid->Add(m_replySource);
    grid->Add(new wxStaticText(box, wxID_ANY, "Data Format:"), 0, wxALIGN_CENTER_VERTICAL);
    m_replyFormat = new wxChoice(box, IDC_REPLY_FORMAT);
    m_replyFormat->Append("Char");
    m_replyFormat->Append("HEX");
    grid->Add(m_replyFormat);
    group->Add(grid, 0, wxALL, 3);
    m_replyData = new wxTextCtrl(box, IDC_REPLY_DATA, "", wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    group->Add(m_replyData, 0, wxEXPAND | wxALL, 3);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_enableAll = new wxButton(box, IDC_ENABLE_ALL, "Enable All");
    m_disableAll = new wxButton(box, IDC_DISABLE_ALL, "Disable All");
    row->Add(m_enableAll, 0, wxRIGHT, 4);
    row->Add(m_disableAll);
    group->Add(row, 0, wxALL, 3);
    m_replyWarning = new wxTextCtrl(box, IDC_REPLY_WARNING, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    group->Add(m_replyWarning, 0, wxEXPAND | wxALL, 3);
    return group;
}

wxStaticBoxSizer* CPellamView::BuildManualSendGroup()
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Manual Send");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 4));
    grid->Add(new wxStaticText(box, wxID_ANY, "Target:"), 0, wxALIGN_CENTER_VERTICAL);
    m_manualTarget = new wxChoice(box, IDC_MANUAL_TARGET);
    m_manualTarget->Append("Broadcast");
    m_manualTarget->Append("Select One");
    grid->Add(m_manualTarget);
    grid->Add(new wxStaticText(box, wxID_ANY, "Data Format:"), 0, wxALIGN_CENTER_VERTICAL);
    m_manualFormat = new wxChoice(box, IDC_MANUAL_FORMAT);
    m_manualFormat->Append("Char");
    m_manualFormat->Append("HEX");
    grid->Add(m_manualFormat);
    group->Add(grid, 0, wxALL, 3);
    m_manualData = new wxTextCtrl(box, IDC_MANUAL_DATA, "", wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    group->Add(m_manualData, 0, wxEXPAND | wxALL, 3);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_manualSend = new wxButton(box, IDC_MANUAL_SEND, "Manual Send");
    m_manualTargetText = new wxTextCtrl(box, IDC_MANUAL_TARGET_TEXT, "", wxDefaultPosition, wxSize(110, -1),
                                        wxTE_READONLY);
    row->Add(m_manualSend, 0, wxRIGHT, 4);
    row->Add(m_manualTargetText, 0, wxALIGN_CENTER_VERTICAL);
    group->Add(row, 0, wxALL, 3);
    return group;
}

void CPellamView::ApplyFonts()
{
    const wxFont panes = VerdanaFont(15, wxFONTWEIGHT_NORMAL);
    m_charPane->SetFont(panes);
    m_hexPane->SetFont(panes);
    const wxFont bold = VerdanaFont(19, wxFONTWEIGHT_SEMIBOLD);
    for (wxWindow* w : {static_cast<wxWindow*>(m_information), static_cast<wxWindow*>(m_autoTargetText),
                        static_cast<wxWindow*>(m_manualTargetText), static_cast<wxWindow*>(m_replyWarning)})
        w->SetFont(bold);
    m_statusLine->SetFont(VerdanaFont(19, wxFONTWEIGHT_SEMIBOLD));
    m_startServer->SetFont(VerdanaFont(20, wxFONTWEIGHT_MEDIUM));
    m_serverStatus->SetFont(VerdanaFont(26, wxFONTWEIGHT_SEMIBOLD));
    m_statusLine->SetForegroundColour(wxColour(150, 36, 36));
    m_replyWarning->SetForegroundColour(wxColour(200, 0, 0));
    ShowServerStatus("");
}

void CPellamView::OnInitialUpdate()
{
    m_settingsFile.SetPath((m_folder / "Config.ini").string());
    m_core->OnInitialUpdate();
    StartupPass();
    // The data edits keep their last step for Undo from here on: the values read at start are no step.
    for (wxTextCtrl* edit : {m_autoData, m_manualData, m_replyData, m_interval, m_runTimes})
        KeepFieldUndo(*edit);
}

void CPellamView::OnTimer(wxTimerEvent&)
{
    m_timer.Stop();
    StartupPass();
}

void CPellamView::StartupPass()
{
    // A settings file that cannot be used reads as the defaults: after the first pass, what the user chose
    // holds for this run instead.
    const bool usable = ReportUnusableSettingsFile();
    const bool keepChoices = !usable && m_passDone;
    m_passDone = true;
    if (!m_optionsNotKept && !keepChoices)
        m_options = LoadSettings(m_settingsFile);
    if (!m_viewSettingsNotKept && !keepChoices) {
        const ViewSettings view = LoadViewSettings(m_settingsFile);
        m_rememberedShowFormat = view.showFormat;
        m_rememberedSaveAllLog = view.saveAllLog;
    }
    m_core->ApplySettings(m_options);
    static_cast<void>(m_core->OnSaveAllLog(m_rememberedSaveAllLog, m_rememberedShowFormat));
    if (!m_core->AutoSendRunning())
        m_autoSend->SetLabel("Auto Send");
    WriteBackControlValues();
    ApplyShowFormat();
    RefreshAutoReplyState();
    RefreshAutoSendTarget();
    RefreshManualTarget();
    ClearConnectionDisplay(true);
    ClearPane(m_charPane, m_charQueue);
    ClearPane(m_hexPane, m_hexQueue);
    m_core->ShowToldLogFailures();
}

void CPellamView::WriteBackControlValues()
{
    m_defaultAutoReply->SetSelection(m_rememberedDefaultAutoReply);
    m_showFormat->SetSelection(m_rememberedShowFormat == 1 ? 1 : 0);
    m_saveAllLog->SetValue(m_rememberedSaveAllLog);
    m_autoTarget->SetSelection(m_rememberedAutoTarget);
    m_autoFormat->SetSelection(m_rememberedAutoFormat);
    m_manualFormat->SetSelection(m_rememberedManualFormat);
    m_runTimes->ChangeValue(wxString::FromUTF8(m_rememberedRunTimes));
    m_autoData->ChangeValue(DataToControl(m_rememberedAutoData));
    m_manualData->ChangeValue(DataToControl(m_rememberedManualData));
    m_interval->ChangeValue(wxString::FromUTF8(m_rememberedInterval));
    m_manualTarget->SetSelection(m_rememberedManualTarget);
    m_replyFormat->SetSelection(m_rememberedReplyFormat);
    m_replyData->ChangeValue(DataToControl(m_rememberedReplyData));
    m_replySource->SetSelection(m_rememberedReplySource);
}

void CPellamView::OnOption()
{
    if (m_core->Running())
        return;
    COptionDlg dialog(this, m_options, m_prompt);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_options = dialog.Settings();
    // A choice the file did not take still holds for this run: the pass that follows applies it instead of
    // what the file holds, and the dialog shows it again. The user is told that it was not kept.
    Status saved = SaveSettings(m_settingsFile, m_options);
    m_optionsNotKept = !saved;
    if (!saved) {
        m_prompt.MessageBox("Save " + m_settingsFile.Path() + " Fail! " + saved.error().text +
                            "\nThe options apply until Dravon ends; they were not kept.");
        // That message told the file's fault: the pass that follows, which finds the same, does not tell it again.
        m_settingsFileTold = true;
    }
    m_timer.StartOnce(500);
}

bool CPellamView::ReportUnusableSettingsFile()
{
    // A refused Config.ini (a FIFO, a device, a folder, a huge file) reads as the defaults and takes no writes.
    // It is told once while it stays so, and again after it was usable in between.
    if (auto usable = m_settingsFile.Check(); !usable) {
        if (!std::exchange(m_settingsFileTold, true))
            m_prompt.MessageBox("Config.ini not used: " + usable.error().text);
        return false;
    }
    m_settingsFileTold = false;
    return true;
}

void CPellamView::OnEditCommand(int command)
{
    wxWindow* focus = FindFocus();
    auto* edit = dynamic_cast<wxTextCtrl*>(focus);
    if (!edit)
        return;
    switch (edit->GetId()) {
    case IDC_AUTO_DATA:
    case IDC_MANUAL_DATA:
    case IDC_REPLY_DATA:
    case IDC_INTERVAL:
    case IDC_RUN_TIMES:
    case IDC_CHAR_PANE:
    case IDC_HEX_PANE:
        break;
    default:
        return;
    }
    if (command == wxID_COPY)
        edit->Copy();
    else if (command == wxID_CUT)
        edit->Cut();
    else if (command == wxID_PASTE)
        edit->Paste();
    else if (command == wxID_UNDO && !UndoField(edit))
        edit->Undo();
}

void CPellamView::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_timer.Stop();
    m_socketTimer.Stop();
    m_paneTimer.Stop();
    m_displayTimer.Stop();
    m_core->OnDestroy();
}

LRESULT CPellamView::OnMessage(const Message& message)
{
    try {
        if (message.id == WM_SOCKET_EVENTS_READY) {
            // The wake comes when the toolkit is idle (input and painting done): a turn is taken at once, unless
            // a turn that ran out of time has left its pause to the toolkit, after which the socket timer takes
            // the next.
            if (!m_destroyed && !m_socketTimer.IsRunning())
                SocketTurn();
            return 0;
        }
        LRESULT result = 0;
        if (m_core->HandleMessage(message, result))
            return result;
        switch (message.id) {
        case WM_SHOW_LOG:
            QueueForPane(m_charQueue, message.data, message.lParam != 0);
            break;
        case WM_SHOW_HEX:
            QueueForPane(m_hexQueue, message.data, message.lParam != 0);
            break;
        case WM_SHOW_MESSAGE:
            // The status line and the information show the newest text at the next frame: the server does not
            // wait for the window to lay out every text of a busy second.
            if (message.lParam == 1)
                m_pendingStatusLine = message.data;
            else if (message.lParam == 2)
                m_pendingInformation = message.data;
            if (message.lParam == 1 || message.lParam == 2)
                ShowAtNextFrame();
            break;
        case WM_SHOW_STATUS:
            ShowServerStatus(message.data);
            break;
        case WM_CLEAR_PANE:
            if (message.lParam == 1)
                ClearPane(m_charPane, m_charQueue);
            else if (message.lParam == 2)
                ClearPane(m_hexPane, m_hexQueue);
            break;
        case WM_SHOW_MESSAGE_BOX:
            m_prompt.MessageBox(message.data);
            break;
        case WM_LIST_ROW_ADDED:
            // The list follows the table at the next frame: a peer that comes and goes within one costs the
            // list nothing.
            if (const auto* row = std::any_cast<ConnectionRow>(&message.object))
                m_pendingRows[row->id] = *row;
            m_listBehind = true;
            ShowAtNextFrame();
            break;
        case WM_LIST_ROW_DELETED:
            m_pendingRows.erase(static_cast<int>(message.lParam));
            m_listBehind = true;
            ShowAtNextFrame();
            break;
        case WM_LIST_ROW_CHECKED:
            SyncList();
            m_listUpdate = true;
            if (static_cast<long>(message.wParam) < m_list->GetItemCount())
                m_list->CheckItem(static_cast<long>(message.wParam), message.lParam != 0);
            m_listUpdate = false;
            break;
        case WM_SHOW_COUNTS:
            m_pendingCounts = std::make_pair(static_cast<unsigned long long>(message.wParam),
                                             static_cast<long long>(message.lParam));
            ShowAtNextFrame();
            break;
        case WM_CLEAR_CONNECTION_INFO:
            // What was to be shown of the connection before is dropped with it.
            m_pendingInformation.reset();
            m_pendingCounts.reset();
            ClearConnectionDisplay(message.lParam != 0);
            break;
        case WM_AUTO_SEND_STATE:
            if (message.wParam == 1) {
                EnableAutoSendControls(false);
                m_runsDone->ChangeValue("");
                m_autoTargetText->ChangeValue(ForDisplay(message.data));
                m_autoSend->SetLabel("Stop Send");
            } else {
                m_autoSend->SetLabel("Auto Send");
                EnableAutoSendControls(true);
            }
            break;
        case WM_AUTO_SEND_RUNS:
            m_runsDone->ChangeValue(wxString::Format("%d", static_cast<int>(message.wParam)));
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        m_statusLine->ChangeValue(wxString::FromUTF8(e.what()));
    }
    return 0;
}

void CPellamView::OnSocketTimer(wxTimerEvent&)
{
    SocketTurn();
}

void CPellamView::SocketTurn()
{
    if (m_destroyed)
        return;
    const auto until = std::chrono::steady_clock::now() + kSocketTurn;
    do {
        m_socketEventsReady = false;
        LRESULT result = 0;
        m_core->HandleMessage(Message{WM_SOCKET_EVENTS_READY, 0, 0, {}, {}}, result);
    } while (m_socketEventsReady && !m_destroyed && std::chrono::steady_clock::now() < until);
    // Events that came meanwhile posted no wake (the flag was on): the next turn is taken from here, after a
    // pause in which the toolkit hands out input, paints, lays out text and runs what was posted to the window
    // (all of which wait while a timer is due).
    if (m_socketEventsReady && !m_destroyed && !m_socketTimer.IsRunning())
        m_socketTimer.StartOnce(static_cast<int>(kSocketPause.count()));
}

void CPellamView::ShowAtNextFrame()
{
    if (!m_destroyed && !m_displayTimer.IsRunning())
        m_displayTimer.StartOnce(kDisplayFrameMs);
}

void CPellamView::OnDisplayTimer(wxTimerEvent&)
{
    if (m_destroyed)
        return;
    SyncList();
    if (m_pendingStatusLine)
        m_statusLine->ChangeValue(ForDisplay(*std::exchange(m_pendingStatusLine, std::nullopt)));
    if (m_pendingInformation)
        m_information->ChangeValue(ForDisplay(*std::exchange(m_pendingInformation, std::nullopt)));
    if (m_pendingCounts) {
        const auto [received, sent] = *std::exchange(m_pendingCounts, std::nullopt);
        m_receiveCount->ChangeValue(wxString::Format("%llu", received));
        m_sendCount->ChangeValue(wxString::Format("%lld", sent));
    }
}

void CPellamView::QueueForPane(PaneQueue& queue, std::string text, bool lineBreak)
{
    if (lineBreak)
        text += "\r\n";
    queue.bytes += text.size();
    queue.texts.push_back(std::move(text));
    // A pane keeps its newest text only (see AppendToPane); what it would drop at once is not queued either.
    while (queue.texts.size() > 1 && queue.bytes - queue.texts.front().size() >= static_cast<std::size_t>(kPaneCharacters)) {
        queue.bytes -= queue.texts.front().size();
        queue.texts.pop_front();
    }
    if (!m_destroyed && !m_paneTimer.IsRunning())
        m_paneTimer.StartOnce(kPaneFrameMs);
}

void CPellamView::ClearPane(wxTextCtrl* pane, PaneQueue& queue)
{
    queue.texts.clear();
    queue.bytes = 0;
    queue.column = 0;
    queue.previous = '\n';
    pane->Clear();
}

void CPellamView::OnPaneTimer(wxTimerEvent&)
{
    // The turn itself waits until the toolkit has nothing more urgent: input, painting and the text controls'
    // own layout come first, so a machine that gives the window little time delays the panes, not the keys.
    if (m_destroyed || m_paneTurnQueued)
        return;
    m_paneTurnQueued = true;
    CallAfter([this] {
        m_paneTurnQueued = false;
        if (!m_destroyed)
            PaneTurn();
    });
}

void CPellamView::PaneTurn()
{
    // The visible pane gets its share each frame; the hidden one keeps its queue (as much as the pane itself
    // would keep) until it is shown, since a hidden text control costs as much to fill as a visible one.
    const bool hex = m_rememberedShowFormat == 1;
    wxTextCtrl* pane = hex ? m_hexPane : m_charPane;
    PaneQueue& queue = hex ? m_hexQueue : m_charQueue;
    const auto until = std::chrono::steady_clock::now() + kPaneTurn;
    while (FlushPane(pane, queue, kPaneSliceCharacters) && std::chrono::steady_clock::now() < until) {
    }
    if (!queue.texts.empty() && !m_paneTimer.IsRunning())
        m_paneTimer.StartOnce(kPaneFrameMs);
}

bool CPellamView::FlushPane(wxTextCtrl* pane, PaneQueue& queue, std::size_t limit)
{
    // Each text is converted on its own, as it came: one that is no UTF-8 shows as Latin-1 without the others.
    wxString batch;
    std::size_t taken = 0;
    while (!queue.texts.empty() && taken < limit) {
        std::string& front = queue.texts.front();
        const std::size_t room = limit - taken;
        if (front.size() <= room) {
            batch += BreakLongLines(ForDisplay(front), queue.column, &queue == &m_hexQueue, queue.previous);
            taken += front.size();
            queue.bytes -= front.size();
            queue.texts.pop_front();
            continue;
        }
        // A long text goes in parts, cut where a character starts and not inside a line end.
        std::size_t cut = room;
        while (cut > 1 && ((static_cast<unsigned char>(front[cut]) & 0xC0) == 0x80 ||
                           (front[cut] == '\n' && front[cut - 1] == '\r')))
            --cut;
        batch += BreakLongLines(ForDisplay(front.substr(0, cut)), queue.column, &queue == &m_hexQueue, queue.previous);
        front.erase(0, cut);
        queue.bytes -= cut;
        break;
    }
    if (!batch.empty())
        AppendToPane(pane, batch);
    return !queue.texts.empty();
}

void CPellamView::AppendToPane(wxTextCtrl* pane, const wxString& text)
{
    pane->AppendText(text);
    // A pane keeps the newest text only: a peer that streams for hours would otherwise grow it, and the
    // program, without end. Past its bound it drops its oldest lines, down to three quarters of it.
    const long length = pane->GetLastPosition();
    if (length <= kPaneCharacters)
        return;
    long column = 0;
    long line = 0;
    long cut = length - kPaneCharacters * 3 / 4;
    if (pane->PositionToXY(cut, &column, &line) && column > 0) {
        const long next = pane->XYToPosition(0, line + 1);
        if (next > 0)
            cut = next;
    }
    pane->Remove(0, cut);
}

void CPellamView::ShowServerStatus(const std::string& text)
{
    const bool serving = text.find("TCP") != std::string::npos || text.find("UDP") != std::string::npos;
    m_serverStatus->SetForegroundColour(serving ? wxColour(0, 0, 200) : wxColour(255, 0, 0));
    m_serverStatus->ChangeValue(wxString::FromUTF8(text));
}

void CPellamView::OnStartServer(wxCommandEvent&)
{
    // A button that is disabled loses the keyboard focus on this desktop, and a frame without a focused window
    // hears no keys: the button that had the focus gets it back once enabled, so the window's keys (Ctrl+N,
    // Ctrl+O, Ctrl+S) go on working from it.
    const bool hadFocus = FindFocus() == m_startServer;
    m_startServer->Disable();
    // Options accepted a moment ago are applied before the server starts with them.
    if (m_timer.IsRunning() && !m_core->Running()) {
        m_timer.Stop();
        StartupPass();
    }
    m_core->OnStartServer();
    SyncList();  // End Server empties the list at once
    m_startServer->SetLabel(m_core->Running() ? "End Server" : "Start Server");
    m_startServer->Enable();
    if (hadFocus)
        m_startServer->SetFocus();
}

void CPellamView::OnShowFormat(wxCommandEvent&)
{
    m_rememberedShowFormat = m_showFormat->GetSelection();
    ApplyShowFormat();
}

void CPellamView::ApplyShowFormat()
{
    const bool hex = m_rememberedShowFormat == 1;
    m_charPane->Show(!hex);
    m_hexPane->Show(hex);
    Layout();
    if (!(hex ? m_hexQueue : m_charQueue).texts.empty() && !m_destroyed && !m_paneTimer.IsRunning())
        m_paneTimer.StartOnce(kPaneFrameMs);
}

void CPellamView::OnSaveAllLog(wxCommandEvent&)
{
    m_rememberedSaveAllLog = m_saveAllLog->GetValue();
    static_cast<void>(m_core->OnSaveAllLog(m_rememberedSaveAllLog, m_rememberedShowFormat));
    // Like the options, a state the file did not take holds for this run, and the user is told, once for a file
    // already told unusable.
    const Status saved = SaveViewSettings(m_settingsFile, ViewSettings{m_rememberedShowFormat, m_rememberedSaveAllLog});
    m_viewSettingsNotKept = !saved;
    if (saved)
        m_settingsFileTold = false;  // the outage is over: the next one is told
    else if (!std::exchange(m_settingsFileTold, true))
        m_prompt.MessageBox("Save " + m_settingsFile.Path() + " Fail! " + saved.error().text +
                            "\nSave All Log and the show format apply until Dravon ends; they were not kept.");
}

void CPellamView::SyncList()
{
    if (!m_listBehind || m_destroyed)
        return;
    m_listBehind = false;
    // Rows keep the table's order: a row whose connection is gone is deleted, a connection without a row gets
    // one in its place. Each row carries its connection's ID.
    const ConnectionTable& table = m_core->Table();
    const bool wasEmpty = m_list->GetItemCount() == 0;
    long added = -1;
    m_listUpdate = true;
    long i = 0;
    int j = 0;
    for (;;) {
        const long shown = m_list->GetItemCount();
        const bool entryLeft = j < table.Rows() && !table[j].IsFree();
        if (i >= shown && !entryLeft)
            break;
        const int rowId = i < shown ? static_cast<int>(m_list->GetItemData(i)) : -1;
        if (entryLeft && rowId == table[j].id) {
            ++i;
            ++j;
        } else if (i < shown && (!entryLeft || !table.FindRowById(rowId))) {
            m_list->DeleteItem(i);
        } else {
            const SOCKET_HANDLE_INFO& e = table[j];
            const auto pending = m_pendingRows.find(e.id);
            const long index = m_list->InsertItem(i, wxString::Format(" %d", e.id));
            if (index != i) {
                m_prompt.MessageBox("Insert Socket Handle List Error!");
                break;
            }
            m_list->SetItemData(index, e.id);
            m_list->CheckItem(index, e.autoReply);
            m_list->SetItem(index, 1, wxString::FromUTF8(e.addressText));
            m_list->SetItem(index, 2, wxString::FromUTF8(e.portText));
            if (e.type == kSocketTcp || e.type == kSocketUdp)
                m_list->SetItem(index, 3, wxString::FromUTF8(ProtocolName(e.type)));
            if (pending != m_pendingRows.end())
                m_list->SetItem(index, 4, wxString::FromUTF8(pending->second.timeText));
            added = index;
            ++i;
            ++j;
        }
    }
    m_pendingRows.clear();
    if (m_list->GetItemCount() != table.Rows())
        m_prompt.MessageBox("Socket Handle List and View List Error!");
    m_listUpdate = false;
    // The current connection's row is the highlighted one; a later row is shown (scrolled to) but not
    // highlighted, so a click on it selects it and makes it current.
    HighlightCurrentRow();
    if (added >= 0)
        m_list->EnsureVisible(added);
    if (wasEmpty && added >= 0)
        RefreshAutoReplyState();
    RefreshAutoSendTarget();
    RefreshManualTarget();
}

void CPellamView::OnItemChanged(wxListEvent& event)
{
    if (m_listUpdate || m_destroyed)
        return;
    const long row = event.GetIndex();
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    // The row names its connection by ID: the list may be a frame behind the table.
    const std::optional<int> index = m_core->Table().FindRowById(static_cast<int>(m_list->GetItemData(row)));
    if (!index)
        return;
    m_core->OnItemChanged(*index, m_list->IsItemChecked(row));
    SyncList();
    // A click on a row's check box makes its connection current without selecting the row.
    HighlightCurrentRow();
    RefreshAutoSendTarget();
    RefreshManualTarget();
}

void CPellamView::HighlightCurrentRow()
{
    const long current = m_core->CurrentRow();
    m_listUpdate = true;
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        const bool selected = m_list->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
        if (selected != (row == current))
            m_list->SetItemState(row, row == current ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    m_listUpdate = false;
}

void CPellamView::OnCloseSelected(wxCommandEvent&)
{
    m_core->OnCloseSelected();
    SyncList();
}

void CPellamView::OnReset(wxCommandEvent&)
{
    m_core->OnReset();
}

void CPellamView::ClearConnectionDisplay(bool listEmpty)
{
    m_information->ChangeValue("");
    m_receiveCount->ChangeValue("");
    m_sendCount->ChangeValue("");
    m_replyWarning->ChangeValue("");
    if (!m_core->AutoSendRunning())
        m_autoTargetText->ChangeValue(m_rememberedAutoTarget == kTargetBroadcast && !listEmpty ? "ID: ALL" : "");
    m_manualTargetText->ChangeValue(m_rememberedManualTarget == kTargetBroadcast && !listEmpty ? "ID: ALL" : "");
}

void CPellamView::RefreshAutoSendTarget()
{
    if (m_core->AutoSendRunning())
        return;
    m_rememberedAutoTarget = m_autoTarget->GetSelection();
    m_autoTargetText->ChangeValue(
        TargetText(m_rememberedAutoTarget, m_core->Table().Rows(), m_core->CurrentRow() >= 0 ? m_core->CurrentId() : -1));
    m_autoSend->Enable(!m_autoData->IsEmpty());
}

void CPellamView::RefreshManualTarget()
{
    m_rememberedManualTarget = m_manualTarget->GetSelection();
    m_manualTargetText->ChangeValue(TargetText(m_rememberedManualTarget, m_core->Table().Rows(),
                                               m_core->CurrentRow() >= 0 ? m_core->CurrentId() : -1));
    m_manualSend->Enable(!m_manualData->IsEmpty());
}

void CPellamView::RefreshAutoReplyState()
{
    ReplyControls reply;
    reply.defaultAutoReply = m_defaultAutoReply->GetSelection();
    reply.replySource = m_replySource->GetSelection();
    reply.replyFormat = m_replyFormat->GetSelection();
    reply.replyData = DataFromControl(m_replyData->GetValue());
    m_rememberedDefaultAutoReply = reply.defaultAutoReply;
    m_rememberedReplySource = reply.replySource;
    m_rememberedReplyFormat = reply.replyFormat;
    m_rememberedReplyData = reply.replyData;
    m_replyWarning->ChangeValue(wxString::FromUTF8(AutoReplyWarning(reply)));
    m_core->SetReplyControls(std::move(reply));
}

void CPellamView::EnableAutoSendControls(bool enable)
{
    for (wxWindow* w : {static_cast<wxWindow*>(m_autoTarget), static_cast<wxWindow*>(m_autoFormat),
                        static_cast<wxWindow*>(m_interval), static_cast<wxWindow*>(m_runTimes),
                        static_cast<wxWindow*>(m_autoData)})
        w->Enable(enable);
}

void CPellamView::OnManualSend(wxCommandEvent&)
{
    m_rememberedManualFormat = m_manualFormat->GetSelection();
    m_rememberedManualData = DataFromControl(m_manualData->GetValue());
    m_rememberedManualTarget = m_manualTarget->GetSelection();
    m_core->OnManualSend(m_rememberedManualTarget, m_rememberedManualFormat, m_rememberedManualData);
}

void CPellamView::OnAutoSend(wxCommandEvent&)
{
    if (m_core->AutoSendRunning()) {
        m_core->OnAutoSend(AutoSendRequest{});
        return;
    }
    AutoSendRequest request;
    m_rememberedRunTimes = FromControl(m_runTimes->GetValue());
    m_rememberedAutoTarget = m_autoTarget->GetSelection();
    m_rememberedAutoFormat = m_autoFormat->GetSelection();
    m_rememberedAutoData = DataFromControl(m_autoData->GetValue());
    m_rememberedInterval = FromControl(m_interval->GetValue());
    if (!m_rememberedRunTimes.empty())
        request.runTimes = std::atoi(m_rememberedRunTimes.c_str());
    request.target = m_rememberedAutoTarget;
    request.format = m_rememberedAutoFormat;
    request.data = m_rememberedAutoData;
    request.intervalMs = std::atoi(m_rememberedInterval.c_str());
    m_core->OnAutoSend(request);
}

}  // namespace corv::dravon
