#include "trelvik/ui/structure_view.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/statbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

#include "trelvik/document/impedance_doc.h"
#include "trelvik/document/number_text.h"
#include "trelvik/ui/numeric_edit.h"
#include "trelvik/ui/progress_status_bar.h"
#include "trelvik/ui/structure_picture.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/form_scaling.h"

namespace trelvik {
namespace {

constexpr int kPollMs = 100;
constexpr int kProgressRange = 1000;

// The two small pictures of every form, drawn here: at the bottom left a trace over its ground plane with the
// laminate between (32 by 32), at the bottom right a small impedance mark, a wave between two bars (16 by 16).
wxBitmap SideIconImage()
{
    wxBitmap bitmap(32, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(186, 208, 150)));  // laminate
    dc.DrawRectangle(2, 14, 28, 12);
    dc.SetBrush(wxBrush(wxColour(201, 120, 40)));  // copper
    dc.DrawRectangle(11, 9, 10, 5);
    dc.DrawRectangle(2, 26, 28, 4);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap CornerIconImage()
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0, 0, 160), 2));
    dc.DrawLine(2, 2, 2, 14);
    dc.DrawLine(13, 2, 13, 14);
    const wxPoint wave[] = {{3, 8}, {5, 5}, {7, 8}, {9, 11}, {12, 8}};
    dc.SetPen(wxPen(wxColour(201, 120, 40), 1));
    dc.DrawLines(5, wave);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

CStructureView::CStructureView(wxWindow* parent, CViewHost& host, int structure)
    : wxPanel(parent, wxID_ANY), m_host(host), m_nStructure(structure), m_pollTimer(this)
{
    BuildForm();
    Bind(wxEVT_BUTTON, &CStructureView::OnCalculate, this, IDC_CALCULATE);
    Bind(wxEVT_TEXT, &CStructureView::OnChangeDimension, this, static_cast<int>(Dim::H), static_cast<int>(Dim::Er));
    Bind(wxEVT_CHECKBOX, &CStructureView::OnPlane, this, IDC_PLANE);
    Bind(wxEVT_CHECKBOX, &CStructureView::OnLowerGroundPlane, this, IDC_LOWER_GROUND);
    Bind(wxEVT_TIMER, &CStructureView::OnPollTimer, this);
}

CStructureView::~CStructureView()
{
    m_pollTimer.Stop();
    if (m_bCalculating) {
        m_worker.Cancel();
        wxEndBusyCursor();
    }
}

void CStructureView::BuildForm()
{
    const StructureInfo& info = Structure(m_nStructure);
    auto* top = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    m_pPicture = new CStructurePicture(this, IDC_PICTURE, m_nStructure);
    left->Add(m_pPicture, 0, wxALL, 6);
    m_pNotesLabel = new wxStaticText(this, wxID_ANY, kNotesLabel);
    left->Add(m_pNotesLabel, 0, wxLEFT | wxRIGHT, 6);
    m_pNotes = new wxTextCtrl(this, IDC_NOTES, wxEmptyString, wxDefaultPosition, wxSize(325, 56), wxTE_MULTILINE);
    left->Add(m_pNotes, 0, wxALL, 6);
    // The two icons under the notes box: 1085 at its left, 1073 beside it until the set-up moves it under
    // the box's right edge.
    auto* icons = new wxBoxSizer(wxHORIZONTAL);
    m_pSideIcon = new wxStaticBitmap(this, IDC_SIDE_ICON, SideIconImage());
    icons->Add(m_pSideIcon, 0, wxRIGHT, 6);
    m_pCornerIcon = new wxStaticBitmap(this, IDC_CORNER_ICON, CornerIconImage());
    icons->Add(m_pCornerIcon, 0, wxALIGN_BOTTOM);
    left->Add(icons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    auto* results = new wxFlexGridSizer(2, 4, 8);
    results->Add(new wxStaticText(this, wxID_ANY, info.differential ? "Differential\nImpedance (Zo):"
                                                                      : "Impedance (Zo):"),
                 0, wxALIGN_CENTER_VERTICAL);
    m_pZo = new wxTextCtrl(this, IDC_ZO, wxEmptyString, wxDefaultPosition, wxSize(110, -1), wxTE_READONLY);
    m_pZo->Disable();
    results->Add(m_pZo);
    // As wide as the widest of its texts from the start: it keeps its place when the unit changes. A label
    // that does not resize itself keeps the best size it first had until told that its text changed.
    m_pDelayLabel = new wxStaticText(this, IDC_DELAY_LABEL, "Delay (ps/m):", wxDefaultPosition, wxDefaultSize,
                                     wxST_NO_AUTORESIZE);
    wxSize widest = m_pDelayLabel->GetBestSize();
    for (bool imperial : {true, false}) {
        m_pDelayLabel->SetLabel(DelayLabel(imperial));
        m_pDelayLabel->InvalidateBestSize();
        widest.IncTo(m_pDelayLabel->GetBestSize());
    }
    m_pDelayLabel->SetLabel("Delay (ps/m):");
    m_pDelayLabel->SetMinSize(widest);
    results->Add(m_pDelayLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_pDelay = new wxTextCtrl(this, IDC_DELAY, wxEmptyString, wxDefaultPosition, wxSize(110, -1), wxTE_READONLY);
    m_pDelay->Disable();
    results->Add(m_pDelay);
    top->Add(left, 0);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* inputs = new wxFlexGridSizer(3, 2, 8);
    for (std::size_t i = 0; i < info.inputs.size(); ++i) {
        const Dim dim = info.inputs[i];
        inputs->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(InputLabel(m_nStructure, dim))), 0,
                    wxALIGN_CENTER_VERTICAL);
        auto* edit = new CNumericEdit(this, static_cast<int>(dim), wxSize(90, -1));
        edit->SetGroupStart(i == 0);
        m_edits[static_cast<std::size_t>(DimSlot(dim))] = edit;
        inputs->Add(edit);
        if (dim == Dim::W3) {
            m_pPlane = new wxCheckBox(this, IDC_PLANE, "Plane");
            inputs->Add(m_pPlane, 0, wxALIGN_CENTER_VERTICAL);
        } else {
            inputs->AddSpacer(0);
        }
    }
    right->Add(inputs, 0, wxALL, 6);
    if (info.hasLowerGroundBox) {
        m_pLower = new wxCheckBox(this, IDC_LOWER_GROUND, "Lower Ground Plane");
        right->Add(m_pLower, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    }
    m_pCalculate = new wxButton(this, IDC_CALCULATE, kCaptionPress, wxDefaultPosition, wxSize(130, 56));
    m_pCalculate->SetDefault();
    right->Add(m_pCalculate, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
    // The two results at the form's bottom right, below the Calculate button.
    right->AddStretchSpacer();
    right->Add(results, 0, wxALL | wxALIGN_RIGHT, 6);
    top->Add(right, 0, wxEXPAND);
    SetSizerAndFit(top);
    // The controls stay where this layout puts them: only the frame moves them, when it is maximized and
    // restored, and a later size of the form must not put them back.
    Layout();
    SetAutoLayout(false);
}

wxString CStructureView::TextForDisplay(const std::string& bytes)
{
    // Files of the original program hold texts in the Windows Western code page; a text that is not UTF-8
    // is read in that page, so that it shows as it was written.
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!text.empty() || bytes.empty())
        return text;
    wxCSConv westernPage(wxFONTENCODING_CP1252);
    text = wxString(bytes.data(), westernPage, bytes.size());
    return text.empty() ? wxString::From8BitData(bytes.data(), bytes.size()) : text;
}

CNumericEdit* CStructureView::Edit(Dim dim) const { return m_edits[static_cast<std::size_t>(DimSlot(dim))]; }

bool CStructureView::IsResultCurrent() const { return m_pZo->IsEnabled(); }

PrintContent CStructureView::PrintContentNow() const
{
    PrintContent content;
    content.structure = m_nStructure;
    content.inputs = ReadInputs();
    content.inputs.lowerGround = !m_pLower || m_pLower->GetValue();  // the offset stripline always has it
    content.zo = m_pZo->GetValue().utf8_string();
    content.shownDelay = m_pDelay->GetValue().utf8_string();
    content.notes = m_pNotes->GetValue().utf8_string();
    content.imperialUnits = m_host.ImperialUnits();
    return content;
}

void CStructureView::OnInitialUpdate()
{
    // The corner icon moves across until its right edge lies under the notes box's (both in the form's
    // coordinates, which differ from the screen's by the same offset).
    const int shift = m_pNotes->GetRect().GetRight() - m_pCornerIcon->GetRect().GetRight();
    if (shift != 0) {
        m_pCornerIcon->Move(m_pCornerIcon->GetPosition() + wxPoint(shift, 0));
        m_pCornerIcon->Refresh();
    }
    LoadFromDoc();
    UpdateDelayUnits();
}

namespace {

// What an edit shows for a field's bytes: a zero byte, which no edit can hold, as the symbol for it
// (U+2400), and for the notes each line break of the file (CR LF, or a lone CR or LF) as a LF.
wxString ShownText(const std::string& bytes, bool notes)
{
    wxString out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t zero = bytes.find('\0', start);
        out += CStructureView::TextForDisplay(bytes.substr(start, zero == std::string::npos ? zero : zero - start));
        if (zero == std::string::npos) break;
        out += wxUniChar(kZeroByteSymbol);
        start = zero + 1;
    }
    if (notes) {
        out.Replace("\r\n", "\n");
        out.Replace("\r", "\n");
    }
    return out;
}

// How a note's bytes stand against what the notes box edits: their count and the characters of the longest
// line (a CR, a LF or CR LF ends a line; a UTF-8 sequence counts as one character).
struct NoteShape {
    std::size_t bytes = 0;
    std::size_t longestLine = 0;
    bool Editable() const { return bytes <= kNotesEditableBytes && longestLine <= kNotesEditableLineChars; }
};

NoteShape ShapeOfNote(const std::string& bytes)
{
    NoteShape shape{bytes.size(), 0};
    std::size_t line = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            line = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            shape.longestLine = std::max(shape.longestLine, ++line);
        }
    }
    return shape;
}

// The notes as the box shows them: the whole note when the box can edit it, else its first kNotesShownChars
// characters (only the bytes that can hold them are converted: a note of many megabytes is never made into
// text as a whole).
wxString ShownNotes(const std::string& bytes, const NoteShape& shape)
{
    constexpr std::size_t kMaxCharBytes = 4;  // the longest UTF-8 sequence
    if (shape.Editable()) return ShownText(bytes, true);
    std::size_t cut = std::min(bytes.size(), kMaxCharBytes * kNotesShownChars);
    while (cut < bytes.size() && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    wxString shown = ShownText(bytes.substr(0, cut), true);
    shown.Truncate(std::min(shown.length(), kNotesShownChars));
    return shown;
}

// The bytes stored for an edited text: the symbols of zero bytes become zero bytes again, and the notes'
// line breaks CR LF, as the file keeps them.
std::string StoredText(const wxString& shown, bool notes)
{
    wxString text = shown;
    text.Replace(wxString(wxUniChar(kZeroByteSymbol)), wxString(wxUniChar(0)));
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::string bytes(utf8.data(), utf8.length());
    return notes ? NotesForFile(bytes) : bytes;
}

}  // namespace

void CStructureView::LoadFromDoc()
{
    const CImpedanceCalculatorDoc& doc = m_host.Document();
    const auto& fields = Structure(m_nStructure).fields;
    m_loaded.assign(fields.size(), LoadedField{});
    for (std::size_t f = 0; f < fields.size(); ++f) {
        std::string bytes = doc.GetField(static_cast<int>(f), m_nStructure);
        const bool notes = fields[f].role == FieldRole::Notes;
        const wxString text = notes ? wxString() : ShownText(bytes, false);
        // What the control holds once set is what a save compares with: a text the user did not touch
        // goes back with its own bytes, whatever the control made of it.
        wxTextCtrl* control = nullptr;
        switch (fields[f].role) {
        case FieldRole::Dimension:
            if (CNumericEdit* edit = Edit(fields[f].dim)) {
                edit->SetValue(text);
                control = edit;
            }
            break;
        case FieldRole::Notes: {
            // A note the box cannot lay out in a moment shows its beginning, read-only, and is kept as it was
            // loaded: the box's text layout takes seconds for a line of tens of thousands of characters and
            // gigabytes for a note of megabytes.
            const NoteShape shape = ShapeOfNote(bytes);
            const bool partial = !shape.Editable();
            m_pNotes->ChangeValue(ShownNotes(bytes, shape));
            m_bNotesInPart = partial;
            m_pNotes->SetEditable(!partial);
            m_pNotesLabel->SetLabel(!partial                            ? kNotesLabel
                                    : shape.bytes > kNotesEditableBytes ? kNotesInPartLargeLabel
                                                                        : kNotesInPartLineLabel);
            m_pNotes->SetToolTip(partial ? wxString::Format(kNotesInPartTip, static_cast<unsigned long long>(shape.bytes),
                                                            static_cast<unsigned long long>(shape.longestLine),
                                                            static_cast<unsigned long long>(kNotesEditableBytes),
                                                            static_cast<unsigned long long>(kNotesEditableLineChars),
                                                            static_cast<unsigned long long>(kNotesShownChars))
                                         : wxString());
            control = m_pNotes;
            break;
        }
        case FieldRole::Zo:
            m_pZo->ChangeValue(text);
            control = m_pZo;
            break;
        case FieldRole::Plane:
            if (m_pPlane) m_pPlane->SetValue(BoxTickedFromField(bytes));
            break;
        case FieldRole::LowerGround:
            if (m_pLower) m_pLower->SetValue(BoxTickedFromField(bytes));
            break;
        case FieldRole::Delay: m_strDelayPsPerM = bytes; break;
        }
        wxString shown = control ? control->GetValue() : text;
        m_loaded[f] = LoadedField{std::move(bytes), std::move(shown)};
    }
    if (m_pPlane) {
        UpdateGroundEdits();
        m_pPicture->SetGrounds(m_pPlane->GetValue(), !m_pLower || m_pLower->GetValue());
    }
    ResetResults();
}

bool CStructureView::SaveToDoc()
{
    CImpedanceCalculatorDoc& doc = m_host.Document();
    const auto& fields = Structure(m_nStructure).fields;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        std::string text;
        // A text the user left as it was loaded goes back with its own bytes (a file written in another
        // code page keeps them); an edited one is stored as this system writes text.
        const auto kept = [&](const wxString& shown, bool notes) {
            return f < m_loaded.size() && shown == m_loaded[f].shown ? m_loaded[f].bytes : StoredText(shown, notes);
        };
        switch (fields[f].role) {
        case FieldRole::Dimension:
            if (const CNumericEdit* edit = Edit(fields[f].dim)) text = kept(edit->GetValue(), false);
            break;
        case FieldRole::Notes:
            text = m_bNotesInPart && f < m_loaded.size() ? m_loaded[f].bytes : kept(m_pNotes->GetValue(), true);
            break;
        case FieldRole::Zo: text = kept(m_pZo->GetValue(), false); break;
        case FieldRole::Plane: text = FieldFromBox(m_pPlane && m_pPlane->GetValue()); break;
        case FieldRole::LowerGround: text = FieldFromBox(m_pLower && m_pLower->GetValue()); break;
        case FieldRole::Delay: text = m_strDelayPsPerM; break;
        }
        doc.SetField(static_cast<int>(f), m_nStructure, text);
    }
    return true;
}

void CStructureView::ResetResults()
{
    if (m_bCalculating) return;  // the running calculation decides the result block when it ends
    m_pCalculate->SetLabel(kCaptionPress);
    m_pZo->Disable();
    m_pDelay->Disable();
}

void CStructureView::UpdateDelayUnits()
{
    const bool imperial = m_host.ImperialUnits();
    m_pDelayLabel->SetLabel(DelayLabel(imperial));
    m_pDelay->ChangeValue(wxString::FromUTF8(ShownDelay(m_strDelayPsPerM, imperial)));
}

void CStructureView::UpdateGroundEdits()
{
    if (!m_pPlane) return;
    const bool plane = m_pPlane->GetValue();
    for (Dim d : {Dim::W2, Dim::W3}) {
        CNumericEdit* edit = Edit(d);
        if (plane && !edit->IsEmpty()) edit->SetValue(wxEmptyString);
        edit->Enable(!plane && !m_bCalculating);
    }
}

FormInputs CStructureView::ReadInputs() const
{
    FormInputs in;
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        if (m_edits[i]) in.dims[i] = m_edits[i]->GetValue().utf8_string();
    in.plane = m_pPlane && m_pPlane->GetValue();
    in.lowerGround = m_pLower && m_pLower->GetValue();
    return in;
}

void CStructureView::OnChangeDimension(wxCommandEvent&) { ResetResults(); }

void CStructureView::OnPlane(wxCommandEvent&)
{
    m_pPicture->SetGrounds(m_pPlane->GetValue(), !m_pLower || m_pLower->GetValue());
    UpdateGroundEdits();
    ResetResults();
}

void CStructureView::OnLowerGroundPlane(wxCommandEvent&)
{
    m_pPicture->SetGrounds(m_pPlane->GetValue(), m_pLower->GetValue());
    ResetResults();
}

void CStructureView::LockInputs(bool locked)
{
    for (CNumericEdit* edit : m_edits)
        if (edit) edit->Enable(!locked);
    m_pNotes->Enable(!locked);
    if (m_pPlane) m_pPlane->Enable(!locked);
    if (m_pLower) m_pLower->Enable(!locked);
    if (!locked) UpdateGroundEdits();
}

void CStructureView::CancelCalculation()
{
    if (!m_bCalculating) return;
    m_bCancelled = true;
    m_worker.Cancel();
}

void CStructureView::OnCalculate(wxCommandEvent&)
{
    GuardedUi(m_host.Prompt(), [&] {
        if (m_bCalculating) {
            CancelCalculation();
            return;
        }
        const FormInputs inputs = ReadInputs();
        if (const std::string unreadable = UnreadableInput(m_nStructure, inputs); !unreadable.empty()) {
            m_host.Prompt().MessageBox(unreadable, wxOK | wxICON_ERROR);
            return;
        }
        const auto prepared = PrepareCalculation(m_nStructure, inputs);
        if (const auto* message = std::get_if<ViewMessage>(&prepared)) {
            m_host.Prompt().MessageBox(message->text, wxOK | wxICON_ERROR);
            return;
        }
        const CalcPlan& plan = std::get<CalcPlan>(prepared);

        m_pCalculate->SetLabel(kCaptionCalculating);
        m_pZo->ChangeValue(wxEmptyString);
        m_pDelay->ChangeValue(wxEmptyString);
        m_pZo->Update();
        m_pDelay->Update();
        CProgressStatusBar* bar = m_host.ProgressBar();
        if (bar) {
            bar->SetRange(kProgressRange);
            bar->SetPos(0);
        }
        // Runs on the worker: it only queues the end for the window's thread.
        const corv::Status started = m_worker.Start(plan.solver, plan.params, [this] {
            try {
                CallAfter([this] { OnSolveEnded(); });
            } catch (...) {
                // Out of memory for one event: the worker must not die of it; nothing else can be done here.
            }
        });
        if (!started) {
            m_host.Prompt().MessageBox(started.error().text, wxOK | wxICON_ERROR);
            m_pCalculate->SetLabel(kCaptionPress);
            return;
        }
        wxBeginBusyCursor();
        m_bCalculating = true;
        m_bCancelled = false;
        m_poller = ProgressPoller();
        LockInputs(true);
        m_host.CalculationRunning(true);
        m_pollTimer.Start(kPollMs);
    });
}

void CStructureView::OnPollTimer(wxTimerEvent&)
{
    const int pos = m_poller.Next();
    if (CProgressStatusBar* bar = m_host.ProgressBar()) bar->SetPos(pos);
}

void CStructureView::OnSolveEnded()
{
    GuardedUi(m_host.Prompt(), [&] {
        if (!m_bCalculating) return;
        m_pollTimer.Stop();
        CProgressStatusBar* bar = m_host.ProgressBar();
        // Every calculation shows at least the first step before the bar fills.
        if (m_poller.Position() == 0 && bar) bar->SetPos(m_poller.Next());
        auto outcome = m_worker.Wait();
        if (bar) bar->SetPos(kProgressRange);
        wxBell();
        m_bCalculating = false;
        LockInputs(false);

        std::string failure;
        bool quiet = false;
        bool current = false;
        if (!outcome) {
            failure = outcome.error().text;
        } else if (outcome->report.status == SolveStatus::Cancelled || m_bCancelled) {
            quiet = true;
        } else if (outcome->report.ok() && std::isfinite(outcome->params.Zo) && std::isfinite(outcome->params.Delay)) {
            m_pZo->ChangeValue(wxString::FromUTF8(FormatResult(outcome->params.Zo)));
            m_strDelayPsPerM = FormatResult(outcome->params.Delay);
            UpdateDelayUnits();
            m_pCalculate->SetLabel(kCaptionCalculated);
            m_pZo->Enable();
            m_pDelay->Enable();
            current = true;
        } else if (outcome->report.status == SolveStatus::NonFinite || outcome->report.ok()) {
            failure = kMsgNotANumber.text;
        } else {
            failure = outcome->report.text;
        }
        if (!current) {
            // A failed or cancelled calculation leaves no result, not even the delay of an earlier one.
            m_pZo->ChangeValue(wxEmptyString);
            m_strDelayPsPerM.clear();
            m_pDelay->ChangeValue(wxEmptyString);
            m_pCalculate->SetLabel(kCaptionPress);
            m_pZo->Disable();
            m_pDelay->Disable();
        }
        wxEndBusyCursor();
        m_host.CalculationRunning(false);
        ++m_nCalculationsEnded;
        if (!quiet && !failure.empty()) m_host.Prompt().MessageBox(failure, wxOK);
    });
}

CStructureView* CreateStructureView(wxWindow* parent, CViewHost& host, int structure)
{
    switch (structure) {
    case 0: return new CSurfMicrostrip(parent, host);
    case 1: return new CEmbMicrostrip(parent, host);
    case 2: return new CCoatMicrostrip(parent, host);
    case 3: return new CSymStripline(parent, host);
    case 4: return new COffStripline(parent, host);
    case 5: return new CECSurfMicrostrip(parent, host);
    case 6: return new CECEmbMicrostrip(parent, host);
    case 7: return new CECCoatMicrostrip(parent, host);
    case 8: return new CECSymStripline(parent, host);
    case 9: return new CECOffStripline(parent, host);
    case 10: return new CBCStripline(parent, host);
    case 11: return new CSurfCoplanarLine(parent, host);
    case 12: return new CCoatCoplanarLine(parent, host);
    case 13: return new CEmbCoplanarLine(parent, host);
    default: return new COffCoplanarStripline(parent, host);
    }
}

}  // namespace trelvik
