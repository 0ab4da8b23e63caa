// The application object: finds the folders, reads the settings and the per-user values, opens the main
// window, and writes the per-user values back when the program ends.
#pragma once

#include "orvanta/core/settings.h"

#include <wx/app.h>

#include <filesystem>

class CMainFrame;

class COrvantaApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Reads sysparam.ini and commport.ini from the param folder, the registry values and the database keys.
    void LoadSettings();

    std::filesystem::path m_strParamDir;
    corv::SysParamSettings m_sysParam;
    corv::CommPortSettings m_commPort;
    corv::RegistryValues m_registry;
    corv::DatabaseKeys m_dbKeys;
};

wxDECLARE_APP(COrvantaApp);
