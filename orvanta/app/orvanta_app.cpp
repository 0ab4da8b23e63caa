#include "orvanta/app/orvanta_app.h"

#include "orvanta/app/main_frame.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/secrets.h"
#include "platform/wx/ui_thread.h"

#include <wx/log.h>

namespace {
constexpr const char* kProgram = "Orvanta";
}

void COrvantaApp::LoadSettings()
{
    m_strParamDir = corv::ProgramDataDir(kProgram) / "param";
    std::error_code ec;
    std::filesystem::create_directories(m_strParamDir, ec);
    m_sysParam = corv::LoadSysParam(m_strParamDir);
    m_commPort = corv::LoadCommPortSettings(m_strParamDir);
    m_registry = corv::LoadRegistryValues(corv::Registry(kProgram));
    m_dbKeys = corv::LoadDatabaseKeys(corv::SecretStore::ForProgram(kProgram));
}

bool COrvantaApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    SetAppName(kProgram);
    LoadSettings();
    auto* frame = new CMainFrame(m_sysParam);
    SetTopWindow(frame);
    frame->Show();
    return true;
}

int COrvantaApp::OnExit()
{
    // Workers still waiting on the UI thread are released from here on.
    corv::SetUiShuttingDown(true);
    corv::Registry registry(kProgram);
    if (auto ok = corv::SaveRegistryValues(registry, m_registry); !ok)
        wxLogWarning("Could not save the settings: %s", ok.error().text);
    return wxApp::OnExit();
}
