// A structure's form: its picture, one numeric edit per dimension, the notes, the Calculate button and
// the two results. The solve runs on a worker; a 100 ms timer moves the progress bar and the worker's
// end arrives as an event. Pressing the button again while it runs cancels the solve.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <string>
#include <vector>

#include "trelvik/solvers/solver_threads.h"
#include "trelvik/views/calc_request.h"
#include "trelvik/views/print_page.h"
#include "trelvik/views/view_text.h"

class wxButton;
class wxCheckBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace trelvik {

class CImpedanceCalculatorDoc;
class CNumericEdit;
class CProgressStatusBar;
class CStructurePicture;
class CTrelvikPrompt;

// What a view needs of the frame around it.
class CViewHost {
public:
    virtual ~CViewHost() = default;
    virtual CImpedanceCalculatorDoc& Document() = 0;
    virtual bool ImperialUnits() const = 0;
    virtual CProgressStatusBar* ProgressBar() = 0;
    virtual CTrelvikPrompt& Prompt() = 0;
    // A calculation started or ended: the frame locks or frees its menus and switcher.
    virtual void CalculationRunning(bool running) = 0;
};

enum {
    IDC_NOTES = 1019,
    IDC_ZO = 1012,
    IDC_CALCULATE = 1013,
    IDC_DELAY = 1014,
    IDC_DELAY_LABEL = 1108,
    IDC_PICTURE = 1072,
    IDC_LOWER_GROUND = 1028,
    IDC_PLANE = 1029,
};

// A note is edited in the notes box unless the box cannot lay it out in a moment: a note of more than
// kNotesEditableBytes, or one with a line of more than kNotesEditableLineChars characters (the box lays out
// a line as a whole, and word-wraps it, every time it changes). Such a note shows its first kNotesShownChars
// characters, read-only, and is kept as it was loaded; the label says so and why.
inline constexpr std::size_t kNotesEditableBytes = 256 * 1024;
inline constexpr std::size_t kNotesEditableLineChars = 4000;
inline constexpr std::size_t kNotesShownChars = 16384;
inline constexpr const char* kNotesInPartLargeLabel = "Notes (too large to edit, shown in part):";
inline constexpr const char* kNotesInPartLineLabel = "Notes (a line too long to edit, shown in part):";
inline constexpr const char* kNotesInPartTip =
    "This note holds %llu bytes; its longest line has %llu characters. The box edits a note of up to %llu bytes "
    "with lines of up to %llu characters. It shows the first %llu characters of this one and cannot change "
    "it; the note is saved as it was loaded.";

// What an edit shows in place of a zero byte of a field (the symbol for NUL): no edit can hold the byte.
inline constexpr int kZeroByteSymbol = 0x2400;

class CStructureView : public wxPanel {
public:
    CStructureView(wxWindow* parent, CViewHost& host, int structure);
    ~CStructureView() override;

    int StructureIndex() const { return m_nStructure; }

    void OnInitialUpdate();  // loads the fields from the document and shows the delay in the chosen unit
    void LoadFromDoc();
    bool SaveToDoc();
    void ResetResults();
    void UpdateDelayUnits();
    void CancelCalculation();

    bool IsResultCurrent() const;
    // What the printed page shows, read from the controls now.
    PrintContent PrintContentNow() const;
    bool IsCalculating() const { return m_bCalculating; }
    int CalculationsEnded() const { return m_nCalculationsEnded; }

    CNumericEdit* Edit(Dim dim) const;  // null when the form has no such input
    // The text a field's bytes show as: UTF-8, else the Windows Western code page.
    static wxString TextForDisplay(const std::string& bytes);
    wxTextCtrl* NotesEdit() const { return m_pNotes; }
    wxStaticText* NotesLabel() const { return m_pNotesLabel; }
    bool NotesShownInPart() const { return m_bNotesInPart; }
    wxTextCtrl* ZoEdit() const { return m_pZo; }
    wxTextCtrl* DelayEdit() const { return m_pDelay; }
    wxStaticText* DelayLabelText() const { return m_pDelayLabel; }
    wxButton* CalculateButton() const { return m_pCalculate; }
    wxCheckBox* PlaneBox() const { return m_pPlane; }
    wxCheckBox* LowerGroundBox() const { return m_pLower; }
    CStructurePicture* Picture() const { return m_pPicture; }
    wxStaticBitmap* CornerIcon() const { return m_pCornerIcon; }
    wxStaticBitmap* SideIcon() const { return m_pSideIcon; }
    const std::string& DelayPsPerMetre() const { return m_strDelayPsPerM; }

private:
    void BuildForm();
    FormInputs ReadInputs() const;
    void OnCalculate(wxCommandEvent& event);
    void OnChangeDimension(wxCommandEvent& event);
    void OnPlane(wxCommandEvent& event);
    void OnLowerGroundPlane(wxCommandEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void OnSolveEnded();
    void ShowResults(bool current);
    void UpdateGroundEdits();
    void LockInputs(bool locked);

    CViewHost& m_host;
    const int m_nStructure;
    std::array<CNumericEdit*, kDimSlots> m_edits{};
    wxTextCtrl* m_pNotes = nullptr;
    wxStaticText* m_pNotesLabel = nullptr;
    wxStaticBitmap* m_pCornerIcon = nullptr;  // 1073, its right edge under the notes box's
    wxStaticBitmap* m_pSideIcon = nullptr;    // 1085
    bool m_bNotesInPart = false;  // the note is shown in part and read-only
    wxTextCtrl* m_pZo = nullptr;
    wxTextCtrl* m_pDelay = nullptr;
    wxStaticText* m_pDelayLabel = nullptr;
    wxButton* m_pCalculate = nullptr;
    wxCheckBox* m_pPlane = nullptr;
    wxCheckBox* m_pLower = nullptr;
    CStructurePicture* m_pPicture = nullptr;

    std::string m_strDelayPsPerM;  // the delay the document keeps; the shown one is made from it
    // Each field's bytes as loaded and the text shown for them, to write back unchanged what was not edited.
    struct LoadedField {
        std::string bytes;
        wxString shown;
    };
    std::vector<LoadedField> m_loaded;
    SolverWorker m_worker;
    wxTimer m_pollTimer;
    ProgressPoller m_poller;
    bool m_bCalculating = false;
    bool m_bCancelled = false;
    int m_nCalculationsEnded = 0;
};

// The fifteen views by their class names.
#define TRELVIK_VIEW_CLASS(Name, index)                                                           \
    class Name : public CStructureView {                                                          \
    public:                                                                                       \
        Name(wxWindow* parent, CViewHost& host) : CStructureView(parent, host, index) {}          \
    };
TRELVIK_VIEW_CLASS(CSurfMicrostrip, 0)
TRELVIK_VIEW_CLASS(CEmbMicrostrip, 1)
TRELVIK_VIEW_CLASS(CCoatMicrostrip, 2)
TRELVIK_VIEW_CLASS(CSymStripline, 3)
TRELVIK_VIEW_CLASS(COffStripline, 4)
TRELVIK_VIEW_CLASS(CECSurfMicrostrip, 5)
TRELVIK_VIEW_CLASS(CECEmbMicrostrip, 6)
TRELVIK_VIEW_CLASS(CECCoatMicrostrip, 7)
TRELVIK_VIEW_CLASS(CECSymStripline, 8)
TRELVIK_VIEW_CLASS(CECOffStripline, 9)
TRELVIK_VIEW_CLASS(CBCStripline, 10)
TRELVIK_VIEW_CLASS(CSurfCoplanarLine, 11)
TRELVIK_VIEW_CLASS(CCoatCoplanarLine, 12)
TRELVIK_VIEW_CLASS(CEmbCoplanarLine, 13)
TRELVIK_VIEW_CLASS(COffCoplanarStripline, 14)
#undef TRELVIK_VIEW_CLASS

// Creates the view of a structure index as its own class.
CStructureView* CreateStructureView(wxWindow* parent, CViewHost& host, int structure);

}  // namespace trelvik
