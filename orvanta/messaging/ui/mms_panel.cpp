/*
 * Collects the data of one multimedia message, checks it and sends it from a worker thread. A
 * click on Send runs OnSend, which saves the settings, reads the fields into a request and asks
 * what has to be asked; StartSend then takes the shared busy flag and starts the worker. The
 * worker touches no control itself: progress and the final result come back to the UI thread
 * through CallAfter. The flag has to be 0 before a send can start, and the worker sets it back to
 * 0 at the end.
 */
#include "orvanta/messaging/ui/mms_panel.h"
#include "platform/wx/ui_thread.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/save_failure.h"
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

controls::CShadeButton* MmsButton(wxWindow* parent, int id, const wxString& label)
{
    return controls::PageShadeButton(parent, id, label, wxSize(-1, 26));
}

// Finds the control by its id and returns its text as UTF-8. An id that is missing or belongs to
// no text control gives an empty string, so a wrong id shows up only as an empty field.
std::string Text(const wxWindow* w, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(w->FindWindow(id));
    return edit ? edit->GetValue().utf8_string() : std::string();
}

void SetText(wxWindow* w, int id, const std::string& text)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w->FindWindow(id)))
        edit->ChangeValue(wxString::FromUTF8(text));
}

}  // namespace

CMmsPanel::CMmsPanel(wxWindow* parent, MmsPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    // Rows close together: the thirteen fields and Send fit the page at the window's default size.
    auto* grid = new wxFlexGridSizer(2, 2, 8);
    grid->AddGrowableCol(1);
    auto label = [&](const char* text) {
        auto* l = new wxStaticText(this, wxID_ANY, text);
        l->SetForegroundColour(kCaptionRed);
        grid->Add(l, 0, wxALIGN_CENTER_VERTICAL);
    };
    // Adds a caption and an edit box, which make one full row of the two-column grid; a caption
    // without its control would shift the rows after it by one cell.
    auto edit = [&](const char* text, int id, long style = 0) {
        label(text);
        grid->Add(new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style), 1, wxEXPAND);
    };
    // The position in this list is the value that is saved and that MmsCharsetName turns into a
    // name, so the order has to agree with that function.
    const wxString charsets[] = {"ASCII", "UTF8", "UCS2", "GBK"};
    edit("Access Point Name:", IDC_MMS_APN);
    edit("User name:", IDC_MMS_USER);
    edit("Password:", IDC_MMS_PASSWORD, wxTE_PASSWORD);
    edit("URL of MMSC:", IDC_MMS_URL);
    edit("Proxy address:", IDC_MMS_PROXY);
    edit("Port:", IDC_MMS_PORT);
    edit("Phone number:", IDC_MMS_PHONE);
    edit("Email address of CC:", IDC_MMS_CC);
    edit("Email address of BCC:", IDC_MMS_BCC);
    label("Character type:");
    m_titleType = new wxChoice(this, IDC_MMS_TITLE_TYPE, wxDefaultPosition, wxDefaultSize, 4, charsets);
    grid->Add(m_titleType, 0);
    edit("The content of title:", IDC_MMS_TITLE);
    label("Character type of text file:");
    m_textType = new wxChoice(this, IDC_MMS_TEXT_TYPE, wxDefaultPosition, wxDefaultSize, 4, charsets);
    grid->Add(m_textType, 0);
    for (auto [text, id, pick] : {std::tuple{"File 1 path:", int(IDC_MMS_FILE1), int(IDC_MMS_PICK1)},
                                  std::tuple{"File 2 path:", int(IDC_MMS_FILE2), int(IDC_MMS_PICK2)}}) {
        label(text);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxTextCtrl(this, id), 1, wxEXPAND | wxRIGHT, 4);
        auto* button = MmsButton(this, pick, "...");
        // The id is copied into the handler because the loop's variables are gone when the button
        // is clicked. A cancelled choice, or no chooseFile hook, gives an empty string and leaves
        // the path as it was.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) {
            std::string chosen = m_services.chooseFile ? m_services.chooseFile() : std::string();
            if (!chosen.empty())
                SetText(this, id, chosen);
        });
        row->Add(button, 0);
        grid->Add(row, 1, wxEXPAND);
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 8);
    m_send = MmsButton(this, IDC_MMS_SEND, "Send");
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    top->Add(m_send, 0, wxALIGN_RIGHT | wxTOP | wxRIGHT | wxBOTTOM, 6);
    m_progress = new wxGauge(this, IDC_MMS_PROGRESS, 100);
    m_progressText = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_progressText, 0, wxLEFT | wxTOP, 10);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 10);
    m_progress->Hide();
    m_progressText->Hide();
    // Parts of the page that it never shows and that do nothing: an icon button, a status text and a button.
    for (wxWindow* hidden : {static_cast<wxWindow*>(new controls::CIconButton(this, IDC_MMS_ICON, wxEmptyString)),
                             static_cast<wxWindow*>(new wxStaticText(this, IDC_MMS_STATUS, wxEmptyString)),
                             static_cast<wxWindow*>(new wxButton(this, IDC_MMS_BUTTON1, wxEmptyString))})
        hidden->Hide();
    SetSizer(top);

    SetText(this, IDC_MMS_APN, "UNIWAP");
    SetText(this, IDC_MMS_FILE1, (m_services.paramDir / "textfile.txt").string());
    SetText(this, IDC_MMS_FILE2, (m_services.paramDir / "jpgfile.jpg").string());
    LoadSettings();
}

// The worker uses members of this panel, so it is joined before they go away; destroying a
// joinable std::thread would also end the program. The busy flag is cleared only during this
// panel's own send, as another task may hold it.
CMmsPanel::~CMmsPanel()
{
    if (m_worker.joinable()) {
        // A send still under way is cancelled through the busy flag it holds; its clean-up then runs at once.
        if (m_sending.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_worker);
    }
}

void CMmsPanel::LoadSettings()
{
    MmsSettings s = LoadMmsSettings(SettingsFile());
    SetText(this, IDC_MMS_URL, s.mmscUrl);
    SetText(this, IDC_MMS_PROXY, s.proxy);
    SetText(this, IDC_MMS_PORT, s.port);
    SetText(this, IDC_MMS_PHONE, s.phone);
    SetText(this, IDC_MMS_CC, s.cc);
    SetText(this, IDC_MMS_BCC, s.bcc);
    SetText(this, IDC_MMS_TITLE, s.title);
    // Only 0 to 3 are positions in the list. A stored 4 or -1 selects nothing, and SaveSettings
    // then passes on the -1 that GetSelection gives for no choice.
    m_titleType->SetSelection(s.titleType >= 0 && s.titleType < 4 ? s.titleType : wxNOT_FOUND);
    m_textType->SetSelection(s.textFileType >= 0 && s.textFileType < 4 ? s.textFileType : wxNOT_FOUND);
}

// A failed save is shown but not returned, so OnSend goes on with the send. The access point, user
// name and password are not among the values stored.
void CMmsPanel::SaveSettings()
{
    MmsSettings s;
    s.mmscUrl = Text(this, IDC_MMS_URL);
    s.proxy = Text(this, IDC_MMS_PROXY);
    s.port = Text(this, IDC_MMS_PORT);
    s.phone = Text(this, IDC_MMS_PHONE);
    s.cc = Text(this, IDC_MMS_CC);
    s.bcc = Text(this, IDC_MMS_BCC);
    s.titleType = m_titleType->GetSelection();
    s.title = Text(this, IDC_MMS_TITLE);
    s.textFileType = m_textType->GetSelection();
    s.textPath = Text(this, IDC_MMS_FILE1);
    s.picturePath = Text(this, IDC_MMS_FILE2);
    if (Status saved = SaveMmsSettings(SettingsFile(), s); !saved) {
        const std::string text = SaveFailureText("MMS settings", SettingsFile(), saved.error());
        if (m_services.messageBox)
            m_services.messageBox(text, wxOK);
        else
            ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
    }
}

// Copies the whole form, so that the worker needs no control. A character type box without a
// selection passes -1 to MmsCharsetName.
MmsRequest CMmsPanel::ReadRequest() const
{
    MmsRequest r;
    r.apn = Text(this, IDC_MMS_APN);
    r.user = Text(this, IDC_MMS_USER);
    r.password = Text(this, IDC_MMS_PASSWORD);
    r.phone = Text(this, IDC_MMS_PHONE);
    r.cc = Text(this, IDC_MMS_CC);
    r.bcc = Text(this, IDC_MMS_BCC);
    r.mmscUrl = Text(this, IDC_MMS_URL);
    r.proxy = Text(this, IDC_MMS_PROXY);
    r.port = Text(this, IDC_MMS_PORT);
    r.title = Text(this, IDC_MMS_TITLE);
    r.titleCharset = MmsCharsetName(m_titleType->GetSelection());
    r.file1 = Text(this, IDC_MMS_FILE1);
    r.textCharset = MmsCharsetName(m_textType->GetSelection());
    r.file2 = Text(this, IDC_MMS_FILE2);
    return r;
}

// The settings are saved before the checks, so a message that is refused still leaves its fields
// stored. The decision on the request comes next, with a possible question, and then the check of
// the fields; the first objection ends the send.
void CMmsPanel::OnSend()
{
    SaveSettings();
    MmsRequest request = ReadRequest();
    auto ask = [this](const std::string& text, long style) {
        if (m_services.messageBox)
            return m_services.messageBox(text, style);
        return style & wxYES_NO ? AskQuestion(this, text, "Orvanta", style) : ShowMessageBox(text, "Orvanta", style, this);
    };
    MmsSendDecision decision = DecideMmsSend(request);
    if (decision.kind == MmsSendDecision::Refuse) {
        ask(decision.text, wxOK);
        return;
    }
    if (decision.kind == MmsSendDecision::Ask && ask(decision.text, wxYES_NO) != wxYES)
        return;
    if (auto bad = CheckMmsFields(request)) {
        ask(*bad, wxOK);
        return;
    }
    StartSend(std::move(request));
}

void CMmsPanel::StartSend(MmsRequest request)
{
    MmsLink link = m_services.link ? m_services.link() : MmsLink{};
    if (!link.channel) {
        // No module to talk to: every command would time out.
        if (m_services.messageBox)
            m_services.messageBox("Fail to send message!", wxOK);
        else
            ShowMessageBox("Fail to send message!", "Orvanta", wxOK, this);
        return;
    }
    // The exchange tests for 0 and sets 1 in one step, so two tasks cannot both find the flag
    // free. If it is taken, the click has no effect.
    int idle = 0;
    if (!m_services.busy || !m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // A finished thread stays joinable, and assigning a new one over it would end the program. The
    // flag was free, so an earlier worker has at most its last few statements left.
    if (m_worker.joinable())
        m_worker.join();
    m_send->Disable();
    m_progress->SetValue(0);
    m_progress->Show();
    m_progressText->Show();
    Layout();
    // Set before the thread starts: set afterwards, it could overwrite the false of a worker that
    // ends at once.
    m_sending = true;
    m_worker = std::thread([this, link, request = std::move(request)]() mutable {
        link.progress = [this](int position, const std::string& text, bool visible) {
            // Runs later on the UI thread, so the values are copied into it. An empty text keeps
            // the last label while the bar is visible and clears it when the bar is hidden.
            CallAfter([this, position, text, visible] {
                // The gauge's range is 100, so a position of 130 is shown as 100 and one of -5 as
                // 0.
                m_progress->SetValue(std::clamp(position, 0, 100));
                if (!text.empty() || !visible)
                    static_cast<wxStaticText*>(m_progressText)->SetLabel(wxString::FromUTF8(text));
                m_progress->Show(visible);
                m_progressText->Show(visible);
                Layout();
            });
        };
        MmsRun run;
        // An exception leaving the thread function would end the program. After a std::exception
        // the run stays as it was made, and the clean-up below still takes place.
        try {
            run = RunMmsSend(link, m_services.busy, request);
        } catch (const std::exception&) {
        }
        bool sent = run.sent;
        const std::string text = run.failure.empty() ? "Fail to send message!" : "Fail to send message!\n" + run.failure;
        // Freed before the button is enabled, so the next click finds the flag at 0.
        m_services.busy->store(0);
        m_sending = false;
        CallAfter([this, sent, text] {
            m_send->Enable();
            if (!sent) {
                if (m_services.messageBox)
                    m_services.messageBox(text, wxOK);
                else
                    ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
            }
        });
    });
}

}  // namespace corv
