/*
 * Shows the module's stored unsent messages in a list, from which the user sends one directly or
 * takes one back to the caller with OK. Reading and sending run as tasks on one worker thread,
 * started by StartTask after it has claimed the shared busy flag; rows and messages reach the
 * controls through CallOnUi. Each row carries an id that leads to its full message in m_rows,
 * since positions in the list shift when a sent message is removed. Closing paths set or check the
 * running state first and then stop and join the worker.
 */
#include "orvanta/messaging/ui/unsent_messages_dlg.h"

#include "orvanta/controls/ui/page_controls.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>

namespace corv {

namespace {

// The values are column positions, so they must keep the order in which OnInitDialog appends the
// columns.
enum Column { kIndexColumn, kTimeColumn, kAddresserColumn, kContentColumn };

// A message's text on the one line of its cell.
wxString OneLine(const std::string& text)
{
    // Each line-break character becomes one blank, so "a\r\nb" is shown with two blanks between
    // the letters.
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return wxString::FromUTF8(line);
}

}  // namespace

CUnsentMessagesDlg::CUnsentMessagesDlg(wxWindow* parent, UnsentMessagesContext context)
    : wxDialog(parent, IDD, "Unsent messages"), m_context(std::move(context))
{
    SetBackgroundColour(controls::kPageGrey);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Wide enough that a fifth of it holds a time stamp and an international number whole.
    m_list = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(860, 260),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_sendDirectly = controls::PageShadeButton(this, IDC_SEND_DIRECTLY, "Send directly", wxSize(120, 28));
    m_ok = controls::PageShadeButton(this, wxID_OK, "OK", wxSize(90, 28));
    buttons->Add(m_sendDirectly, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(m_ok, 0, wxRIGHT, 8);
    buttons->Add(controls::PageShadeButton(this, wxID_CANCEL, "Cancel", wxSize(90, 28)), 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CUnsentMessagesDlg::OnClickList, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendDirectly(); }, IDC_SEND_DIRECTLY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    // Esc and the close box are Cancel (the shaded buttons are no native ones that the toolkit would press).
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            event.Skip();
    });
    // While a task runs, a close that can be refused is refused, as Cancel is. One that cannot be
    // refused, as when the application is being shut down, cancels the task and goes on.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto() && m_running.load()) {
            event.Veto();
            return;
        }
        StopTask();
        if (IsModal())
            EndModal(wxID_CANCEL);
    });

    // Called last, because the task it starts adds rows to a list that must be complete by then.
    OnInitDialog();
    CentreOnScreen();
}

CUnsentMessagesDlg::~CUnsentMessagesDlg()
{
    // Set before the stop, so that a task on its way out starts no further UI calls for a dialog
    // that is going.
    m_closing = true;
    StopTask();
}

void CUnsentMessagesDlg::OnInitDialog()
{
    m_list->AppendColumn("Index");
    m_list->AppendColumn("Time");
    m_list->AppendColumn("Addresser");
    m_list->AppendColumn("Content");
    FitColumns();
    EnableRowButtons(false);
    // The stored unsent messages are read as the dialog opens, when the port is open and no task runs.
    StartTask([this](const SmsLink& link) {
        // The row is passed on by reference, so this relies on CallOnUi coming back only after the
        // row has been added.
        const SmsTaskReport report = RunUnsentRead(link, m_context.busy, [this](const SmsMessageRow& row) {
            if (!m_closing.load())
                CallOnUi([this, &row] { AppendRow(row); }, this);
        });
        Tell(report.message);
    });
}

// The shares add up to 98 percent. A client width of 800 gives 80, 160, 160 and 384, which is 784
// and leaves 16 pixels free.
void CUnsentMessagesDlg::FitColumns()
{
    const int width = m_list->GetClientSize().x;
    m_list->SetColumnWidth(kIndexColumn, width / 10);
    m_list->SetColumnWidth(kTimeColumn, 2 * width / 10);
    m_list->SetColumnWidth(kAddresserColumn, 2 * width / 10);
    m_list->SetColumnWidth(kContentColumn, width * 48 / 100);
}

void CUnsentMessagesDlg::EnableRowButtons(bool enable)
{
    m_sendDirectly->Enable(enable);
    m_ok->Enable(enable);
}

void CUnsentMessagesDlg::AppendRow(const SmsMessageRow& row)
{
    const long item = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(row.index));
    m_list->SetItem(item, kTimeColumn, wxString::FromUTF8(row.time));
    m_list->SetItem(item, kAddresserColumn, wxString::FromUTF8(row.addresser));
    m_list->SetItem(item, kContentColumn, OneLine(row.content));
    // The id stays with the row when rows above it are deleted, and it is not used a second time.
    m_list->SetItemData(item, m_nextRowId);
    m_rows[m_nextRowId++] = row;
}

// Finds the row by its index text, because its position may have changed while the message was
// being sent. Only the first match is removed; no match changes nothing.
void CUnsentMessagesDlg::RemoveRow(const std::string& index)
{
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        if (m_list->GetItemText(item, kIndexColumn).utf8_string() != index)
            continue;
        // The id is read from the row, so the map entry has to go before the row does.
        m_rows.erase(m_list->GetItemData(item));
        m_list->DeleteItem(item);
        // With the row clicked gone, no row is chosen: there is nothing to send or return.
        if (item == m_selected) {
            m_selected = -1;
            EnableRowButtons(false);
        } else if (item < m_selected) {
            // The rows below the deleted one move up: with row 3 selected and row 1 deleted, the
            // selected message is now row 2.
            --m_selected;
        }
        return;
    }
}

void CUnsentMessagesDlg::OnClickList(wxListEvent& event)
{
    m_selected = event.GetIndex();
    EnableRowButtons(m_selected >= 0);
}

void CUnsentMessagesDlg::OnSendDirectly()
{
    if (m_selected < 0)
        return;
    const std::string index = m_list->GetItemText(m_selected, kIndexColumn).utf8_string();
    // The index is the module's own, from its listing; only a number goes into the command.
    if (index.empty() || index.size() > 5 || !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    // The index is copied into the task, which may outlive this click and the selection. The limit
    // of five digits above keeps std::stoi in range (99999 at most). If another task holds the
    // busy flag, the click has no effect.
    StartTask([this, index](const SmsLink& link) {
        const SmsTaskReport report = RunUnsentSend(link, m_context.busy, std::stoi(index));
        // The row goes only after a successful send; otherwise the message stays listed and the
        // reason is shown.
        if (report.result == SmsTaskResult::Done) {
            if (!m_closing.load())
                CallOnUi([this, &index] { RemoveRow(index); }, this);
            return;
        }
        Tell(report.message);
    });
}

void CUnsentMessagesDlg::OnOK()
{
    if (m_selected < 0)
        return;
    const auto found = m_rows.find(m_list->GetItemData(m_selected));
    if (found == m_rows.end())
        return;
    // Taken from the stored message and not from the list cells, so the content keeps the line
    // breaks that the cell shows as blanks.
    m_strIndex = found->second.index;
    m_strAddresser = found->second.addresser;
    m_strContent = found->second.content;
    // A task still under way ends with the dialog.
    StopTask();
    EndModal(wxID_OK);
}

void CUnsentMessagesDlg::OnCancel()
{
    // Cancel is ignored while a task runs; the user can leave once it has ended.
    if (m_running.load())
        return;
    StopTask();
    EndModal(wxID_CANCEL);
}

// Returns false, with nothing started, when there is no link or busy flag, or when the flag is
// already held. The link is asked for anew at each start, so a port opened or closed in between is
// noticed.
bool CUnsentMessagesDlg::StartTask(std::function<void(const SmsLink&)> task)
{
    const SmsLink link = m_context.link ? m_context.link() : SmsLink{};
    if (!link.channel || !link.engine || !m_context.busy)
        return false;
    int idle = 0;
    if (!m_context.busy->compare_exchange_strong(idle, 1))
        return false;
    // The previous worker may have ended but still has to be joined before its std::thread can
    // take a new thread.
    if (m_worker.joinable())
        JoinFromUi(m_worker);
    m_running = true;
    // An exception must not leave the thread, as that would end the program. Catching it here also
    // makes sure that the busy flag is given back.
    m_worker = std::thread([this, link, task = std::move(task)] {
        try {
            task(link);
        } catch (const std::exception&) {
        }
        m_context.busy->store(0);
        m_running = false;
    });
    return true;
}

void CUnsentMessagesDlg::StopTask()
{
    if (!m_worker.joinable())
        return;
    // The task's waits end at once when the busy flag it holds is cleared.
    if (m_running.load() && m_context.busy)
        m_context.busy->store(0);
    // The worker may be inside a CallOnUi that needs this very thread, so the wait goes through
    // JoinFromUi and not through a plain join.
    JoinFromUi(m_worker);
}

// Called from the worker. An empty text means there is nothing to report, and once the dialog is
// closing the text is dropped.
void CUnsentMessagesDlg::Tell(const std::string& text)
{
    if (text.empty() || m_closing.load())
        return;
    CallOnUi(
        [this, &text] {
            if (m_context.message)
                m_context.message(text);
            else
                ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
        },
        this);
}

}  // namespace corv
