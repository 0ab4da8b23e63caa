/*
 * Builds the main view in a fixed order: notebook, page, tab, file paths, then the two libraries.
 * The constructor only prepares; a one-shot timer later loads the settings, so the paths handed
 * out by SetPaths() must be in place before it fires. CreatePage() has to run before the steps
 * that go through m_pageSingle.
 */
#include "kestrow/frontend/ui/kestrow_view.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "kestrow/frontend/ui/dlg_example.h"
#include "platform/paths.h"

namespace corv::kestrow {

CKestrowView::CKestrowView(wxWindow* parent, IEngineFactory& factory, IKestrowLibraries& libraries)
    : wxPanel(parent, wxID_ANY), m_libraries(libraries), m_pageMulti(factory), m_timer(this, 1)
{
    m_tab = new wxNotebook(this, 1018);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tab, 1, wxEXPAND);
    SetSizer(sizer);
    CreatePage(factory);
    SetupTab();
    SetPaths();
    if (const std::string note = m_libraries.NvbridgeInitFirst(); !note.empty()) {
        // Nothing depends on the NV library, so its absence only goes into the page's debug log.
        m_pageSingle->Logic().run.WriteStartNote(note);
    }
    m_libraries.VantryInitFirst();
    // The id 1 matches the one m_timer was made with; another id would leave OnTimer() uncalled.
    Bind(wxEVT_TIMER, &CKestrowView::OnTimer, this, 1);
    m_timer.StartOnce(200);
}

CKestrowView::~CKestrowView()
{
    // The timer goes first, so that no load starts while the connections are being freed.
    m_timer.Stop();
    m_libraries.VantryFreeAll();
}

void CKestrowView::CreatePage(IEngineFactory& factory)
{
    m_pageSingle = new CDlg_Example(m_tab, factory);
}

void CKestrowView::SetupTab()
{
    // The new page is a child of the notebook but not yet one of its pages, so clearing the pages
    // leaves it alive.
    m_tab->DeleteAllPages();
    m_tab->AddPage(m_pageSingle, "Upgrade FW", true);
}

void CKestrowView::SetPaths()
{
    const KestrowPaths paths = MakeKestrowPaths(WorkingDir().string());
    m_szCurDir = paths.curDir;
    CExamplePageLogic& single = m_pageSingle->Logic();
    single.m_strMainIni = paths.singleMainIni;
    single.m_strParamsIni = paths.singleParamsIni;
    single.m_strToolDir = paths.curDir;
    single.m_mtk->toolDir = paths.curDir;
    single.run.m_strLogFile = paths.singleLogFile;
    CMultiPageLogic& multi = m_pageMulti.Logic();
    multi.m_strConfigIni = paths.multiConfigIni;
    multi.m_strParamsIni = paths.multiParamsIni;
    multi.m_strToolDir = paths.curDir;
    multi.channels.m_mtk[0]->toolDir = paths.curDir;
    multi.m_config.m_strIniPath = paths.multiConfigIni;
    multi.reports.m_strChannelLogs = paths.channelLogs;
    multi.database = MakeVantryDatabase();
}

void CKestrowView::OnTimer(wxTimerEvent&)
{
    m_pageSingle->Logic().CheckSettingsFiles();
    m_pageSingle->LoadModelList();
    m_pageSingle->ReloadPage();
}

}  // namespace corv::kestrow
