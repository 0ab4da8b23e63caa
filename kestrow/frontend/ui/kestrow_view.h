// The main view: one tab, "Upgrade FW", with the single-port page; the ten-channel page is a member that
// is constructed and destroyed with the view and never gets a window. Opening the view initialises the
// maker's NV library and Vantry, and 200 ms later the page loads its settings and firmware; closing it
// frees Vantry's connections.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <string>

#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/kestrow_paths.h"
#include "kestrow/frontend/libraries.h"
#include "kestrow/frontend/ui/dlg_fw_multi.h"

class wxNotebook;

namespace corv::kestrow {

class CDlg_Example;

class CKestrowView : public wxPanel {
public:
    CKestrowView(wxWindow* parent, IEngineFactory& factory, IKestrowLibraries& libraries);
    ~CKestrowView() override;

    wxNotebook* Tab() const { return m_tab; }
    CDlg_Example* SinglePage() const { return m_pageSingle; }
    CDlg_FW_Multi& MultiPage() { return m_pageMulti; }
    const std::string& CurDir() const { return m_szCurDir; }

private:
    void CreatePage(IEngineFactory& factory);
    void SetupTab();
    void SetPaths();
    void OnTimer(wxTimerEvent& event);

    IKestrowLibraries& m_libraries;
    std::string m_szCurDir;
    wxNotebook* m_tab = nullptr;
    CDlg_Example* m_pageSingle = nullptr;
    CDlg_FW_Multi m_pageMulti;
    wxTimer m_timer;
};

}  // namespace corv::kestrow
