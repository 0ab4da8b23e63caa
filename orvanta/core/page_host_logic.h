// The page host's decisions: whether a page request may switch pages, and what a switch does, step by step,
// to the pages, the title bar and the check-sequence dialog. The window that hosts the pages carries the steps
// out through PageHostActions; everything here runs on the user-interface thread.
#pragma once

#include "orvanta/core/app_flags.h"
#include "orvanta/core/page_sets.h"

#include <string>
#include <string_view>

namespace corv {

inline constexpr unsigned WM_SHOW_PAGE = 1077;  // wParam 0, lParam the page index

inline constexpr std::string_view kLocatorActiveText = "Please switch view after deacting the PDP context!";
inline constexpr std::string_view kTcpUdpActiveText = "Please switch view after deacting the TCP/UDP context!";
inline constexpr std::string_view kPppOnlineText = "Please switch view after disconnecting PPP dial!";
inline constexpr std::string_view kCheckNotReadyText =
    "Testing environment is not ready,it will lead to abnormal results!";

// Whether the flags let the user leave the page shown. A running task drops the request without a word; an
// active context refuses it with the message of the first flag that holds (locator, TCP/UDP, PPP).
struct PageSwitchGate {
    bool allowed = true;
    std::string_view message;  // empty when allowed or dropped silently
};
PageSwitchGate CheckPageSwitch(int busy, int locatorPdpActive, int tcpUdpActive, int pppOnline);

enum class PageRequest { Switched, Dropped, Refused, SamePage, OutOfRange };

class PageHostActions {
public:
    virtual ~PageHostActions() = default;
    virtual void ShowMessage(std::string_view text) = 0;
    // The receive dispatcher's collected text belongs to the page shown; a switch empties it.
    virtual void ClearCollectedText() = 0;
    // The picture below the Home page.
    virtual void ShowPicture(bool show) = 0;
    virtual void SetTitleCaption(std::string_view caption) = 0;
    // Hides every page of the family's page set but this one, and shows it.
    virtual void ShowOnlyPage(PageKind page) = 0;
    virtual std::string ApnText(PageKind page) = 0;
    virtual void SetApnText(PageKind page, std::string_view apn) = 0;
    virtual void NavigateMap(PageKind page, int pane, int mapPage) = 0;
    virtual void RefreshPortSummary() = 0;
    virtual void LoadScriptFile() = 0;
    // Runs the check-sequence dialog modally; true when it found the environment ready.
    virtual bool RunCheckSequence(int kind) = 0;
    virtual void SavePageSettings(PageKind page) = 0;
};

class PageHostLogic {
public:
    PageHostLogic(int family, const AppFlags& flags, PageHostActions& actions);

    // Switches to the page with this index of the family's page set. An index outside the set changes nothing.
    PageRequest ShowPage(int index);
    // Saves the settings of the page shown, for the pages that keep settings of their own.
    void SaveSetting();

    int m_nCurrentPage = 0;
    int Family() const { return m_family; }

private:
    void Switch(int index);

    int m_family;
    const AppFlags& m_flags;
    PageHostActions& m_actions;
    bool m_scriptLoaded = false;  // the script file is loaded the first time its page is shown
};

}  // namespace corv
