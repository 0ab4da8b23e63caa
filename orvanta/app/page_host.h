// The page host: the middle column of the main window. It owns every feature page as a captionless child,
// shows one of them below the page title bar, switches pages on request of the page bar, lets the page shown
// save its settings and keeps the ordered list of the received-line receivers.
#pragma once

#include "orvanta/core/page_host_logic.h"

#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class wxStaticText;

namespace corv {

class CFeaturePage;
class CHomePage;
class CScriptPage;
class CPageTitleBar;
class UserPrompt;

struct PageHostContext {
    int family = 0;
    const AppFlags* flags = nullptr;
    UserPrompt* prompt = nullptr;
    std::function<int()> midViewWidth;        // width_midview
    std::filesystem::path googleMapPage;      // map page 1
    std::filesystem::path baiduMapPage;       // map page 2
    // The check-sequence dialog: runs modally for a check kind, true when the environment is ready. Until
    // that dialog exists the host reports every environment as ready.
    std::function<bool(int kind)> runCheckSequence;
};

class CTestView1 : public wxPanel, private PageHostActions {
public:
    static constexpr int IDC_PICTURE = 1472;
    static constexpr int kPageTop = 26;
    static constexpr int kPageHeight = 650;

    CTestView1(wxWindow* parent, PageHostContext context);
    ~CTestView1() override;

    // Switches to the page of this index in the family's page set.
    void ShowPage(int index);
    // Handler of WM_SHOW_PAGE: wParam 0 shows the page lParam; returns 1.
    long OnShowPage(unsigned long wParam, long lParam);
    void SaveSetting();

    // Appends a receiver of every complete received line.
    void RegisterPageWindow(std::function<long(std::string_view line)> receiver);
    // Hands a complete line to every receiver, in the order registered.
    void BroadcastLine(std::string_view line);

    int CurrentPage() const { return m_logic.m_nCurrentPage; }
    CFeaturePage* Page(PageKind kind) const;
    CFeaturePage* ShownPage() const;
    CPageTitleBar* TitleBar() const { return m_titleBar; }
    wxWindow* Picture() const;

private:
    void OnSize(wxSizeEvent& event);
    void LayoutPages();

    void ShowMessage(std::string_view text) override;
    void ClearCollectedText() override { m_strUrcBuffer.clear(); }
    void ShowPicture(bool show) override;
    void SetTitleCaption(std::string_view caption) override;
    void ShowOnlyPage(PageKind page) override;
    std::string ApnText(PageKind page) override;
    void SetApnText(PageKind page, std::string_view apn) override;
    void NavigateMap(PageKind page, int pane, int mapPage) override;
    void RefreshPortSummary() override;
    void LoadScriptFile() override;
    bool RunCheckSequence(int kind) override;
    void SavePageSettings(PageKind page) override;

    PageHostContext m_context;
    PageHostLogic m_logic;
    CPageTitleBar* m_titleBar = nullptr;
    wxStaticText* m_picture = nullptr;
    std::vector<CFeaturePage*> m_pages;  // every page, the voice page included
    CHomePage* m_home = nullptr;
    CScriptPage* m_script = nullptr;
    std::vector<std::function<long(std::string_view)>> m_vecRxLineWnds;
    std::string m_strUrcBuffer;
};

// The one page host while it exists; null before and after.
extern CTestView1* g_pMainView;

}  // namespace corv
