#include "orvanta/core/page_host_logic.h"

namespace corv {

PageSwitchGate CheckPageSwitch(int busy, int locatorPdpActive, int tcpUdpActive, int pppOnline)
{
    if (busy)
        return {false, {}};
    if (locatorPdpActive)
        return {false, kLocatorActiveText};
    if (tcpUdpActive)
        return {false, kTcpUdpActiveText};
    if (pppOnline)
        return {false, kPppOnlineText};
    return {};
}

PageHostLogic::PageHostLogic(int family, const AppFlags& flags, PageHostActions& actions)
    : m_family(family), m_flags(flags), m_actions(actions)
{
}

PageRequest PageHostLogic::ShowPage(int index)
{
    const PageSwitchGate gate = CheckPageSwitch(m_flags.m_bBusy, m_flags.m_bLocatorPdpActive,
                                                m_flags.m_bTcpUdpActive, m_flags.m_bPppOnline);
    if (!gate.allowed) {
        if (gate.message.empty())
            return PageRequest::Dropped;
        m_actions.ShowMessage(gate.message);
        return PageRequest::Refused;
    }
    if (index == m_nCurrentPage)
        return PageRequest::SamePage;
    // A page that the family does not have is not recorded as shown: Save Setting and the View marks would
    // otherwise act on a page nobody sees.
    if (index < 0 || index > LastPageIndex(m_family))
        return PageRequest::OutOfRange;
    Switch(index);
    m_nCurrentPage = index;
    return PageRequest::Switched;
}

void PageHostLogic::Switch(int index)
{
    const PageSetEntry& entry = PageSet(m_family)[static_cast<std::size_t>(index)];
    m_actions.ClearCollectedText();
    m_actions.ShowPicture(index == 0);
    m_actions.SetTitleCaption(entry.caption);
    // The default APN only fills an empty edit: the APN the SIM's network was looked up with, or one the user
    // typed, stays.
    if (entry.defaultApn && m_actions.ApnText(entry.page).empty())
        m_actions.SetApnText(entry.page, GetDefaultApn(m_family));
    // The module's checks run before the page is shown: a page shown first looks ready while the modal check
    // takes every key and click, so what the user typed into its fields at once was lost.
    if (entry.checkKind != kNoCheck && m_flags.m_bPortConnected) {
        const bool ready = m_actions.RunCheckSequence(entry.checkKind);
        if (!ready && entry.checkNotice)
            m_actions.ShowMessage(kCheckNotReadyText);
    }
    m_actions.ShowOnlyPage(entry.page);
    for (int i = 0; i < entry.mapCount; ++i)
        m_actions.NavigateMap(entry.page, entry.maps[i].pane, entry.maps[i].mapPage);
    if (entry.page == PageKind::Home)
        m_actions.RefreshPortSummary();
    if (entry.page == PageKind::Script && !m_scriptLoaded) {
        m_actions.LoadScriptFile();
        m_scriptLoaded = true;
    }
}

void PageHostLogic::SaveSetting()
{
    const auto set = PageSet(m_family);
    if (m_nCurrentPage < 0 || m_nCurrentPage >= static_cast<int>(set.size()))
        return;
    switch (const PageKind page = set[static_cast<std::size_t>(m_nCurrentPage)].page) {
    case PageKind::TcpUdp:
    case PageKind::Ppp:
    case PageKind::Mms:
    case PageKind::CellLocator:
    case PageKind::Script:
        m_actions.SavePageSettings(page);
        break;
    default:
        break;
    }
}

}  // namespace corv
