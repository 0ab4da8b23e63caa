#include "orvanta/app/orvanta_app.h"

#include "orvanta/app/about_dlg.h"
#include "orvanta/app/main_frame.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/debug_log.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/settings_use.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/dataconn/ppp/ppp_settings.h"
#include "orvanta/dataconn/tcpip/tcpudp_settings.h"
#include "orvanta/positioning/locator/cell_locator.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/registry.h"
#include "platform/secrets.h"
#include "platform/wx/ui_thread.h"

#include <wx/log.h>

#include <utility>

int g_nModuleFamily = 0;
int g_nFamilySubtype[3] = {0, 0, 0};
std::FILE* g_fpTempLog = nullptr;

namespace {

constexpr const char* kProgram = "Orvanta";

class WxStartupUi : public corv::StartupUi {
public:
    explicit WxStartupUi(std::filesystem::path paramDir) : m_paramDir(std::move(paramDir)) {}

    int RunStartDialog(int family) override
    {
        corv::CStartDlg dialog(nullptr, family, true);
        dialog.ShowModal();
        return dialog.Family();
    }
    std::optional<corv::CommPortSettings> RunPortDialog(const corv::CommPortSettings& current) override
    {
        corv::CSerialPortDlg dialog(nullptr, m_paramDir);
        dialog.SetValues(current);
        dialog.m_bPortList = 1;
        if (dialog.ShowModal() == wxID_CANCEL)
            return std::nullopt;
        return dialog.Values();
    }

private:
    std::filesystem::path m_paramDir;
};

}  // namespace

COrvantaApp::COrvantaApp()
{
    // A program started from its build folder keeps its settings in the user's folders, as an installed one
    // whose folder it may not write; either finds there the files its build ships beside it.
    const std::filesystem::path exeDir = corv::ExecutableDir();
    m_strExeDir = corv::ChooseProgramFolder(exeDir, corv::UserDataDir(kProgram),
                                            corv::ProgramDataDir(kProgram) == exeDir);
    m_strParamDir = m_strExeDir / "param";
    std::error_code ec;
    std::filesystem::create_directories(m_strParamDir, ec);
    m_seedProblems = corv::SeedShippedFiles(exeDir / "param", m_strParamDir);
    // The About command reaches the application from whichever window sent it.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAppAbout(); }, wxID_ABOUT);
}

COrvantaApp::~COrvantaApp() = default;

std::string COrvantaApp::GetDefaultApn() { return corv::GetDefaultApn(g_nModuleFamily); }

std::unique_ptr<corv::StartupUi> COrvantaApp::MakeStartupUi() { return std::make_unique<WxStartupUi>(m_strParamDir); }

void COrvantaApp::LoadSettings()
{
    std::vector<std::string> notes = m_seedProblems;
    m_sysParam = corv::LoadSysParam(m_strParamDir, &notes);
    // The outlook bars made from now on start with the inside colour the settings keep for them.
    const corv::RgbColour bar =
        corv::RgbColour::FromInts(m_sysParam.leftbarColor_r, m_sysParam.leftbarColor_g, m_sysParam.leftbarColor_b);
    corv::controls::CGfxOutBarCtrl::SetDefaultBackground(wxColour(bar.r, bar.g, bar.b));
    m_commPort = corv::LoadCommPortSettings(m_strParamDir, &notes);
    m_registry = corv::LoadRegistryValues(corv::Registry(kProgram), &notes);
    m_dbKeys = corv::LoadDatabaseKeys(corv::SecretStore::ForProgram(kProgram), &notes);
    // Passwords an earlier version kept in clear in the pages' settings files move into the secrets file.
    corv::SecretStore secrets = corv::SecretStore::ForProgram(kProgram);
    const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> clearPasswords[] = {
        {"param_ppp.ini", {corv::kPppSection, corv::kPppSecretSection}},
        {"param_tcpip.ini", {"APN", corv::kTcpUdpSecretSection}},
        {corv::kLocatorIni, {corv::kLocatorSection, corv::kLocatorSection}},
    };
    for (const auto& [file, where] : clearPasswords) {
        const std::filesystem::path path = m_strParamDir / file;
        if (corv::Status moved = corv::MoveClearPassword(path, where.first, secrets, where.second); !moved)
            notes.push_back("The password in " + path.string() + " stays there in clear text: " + moved.error().text);
    }
    // The COM numbers of the ports: read again wherever ports are listed, refused there the same way.
    corv::PortMap ports(corv::DefaultPortMapFile(corv::kPortMapProgram));
    if (corv::Status loaded = ports.Load(); !loaded)
        notes.push_back(corv::RefusedSettingsNote(loaded.error()));
    // What was not taken from the files goes to the log now and is said in the window once it is up.
    for (const std::string& note : notes)
        corv::LogMessage(corv::GetLogWriter(), "%s\n", note.c_str());
    m_settingsNotes = std::move(notes);
}

bool COrvantaApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    SetAppName(kProgram);
    g_fpTempLog = corv::OpenTempLog(corv::WorkingDir());
    m_bPortConnected = 0;
    LoadSettings();

    // The map pages are written afresh at every start, into a folder of this user that nobody else can write
    // to; a folder that cannot take them leaves the map panes empty and the program goes on.
    std::vector<std::string> mapNotes;
    const corv::MapPageSettings mapSettings =
        corv::LoadMapPageSettings(m_strParamDir / corv::kSysParamFile, &mapNotes);
    for (const std::string& note : mapNotes)
        corv::LogMessage(corv::GetLogWriter(), "%s\n", note.c_str());
    const auto mapFolder = corv::PrepareMapPageFolder(corv::UserDataDir(kProgram));
    for (int which : {1, 0}) {
        auto page = mapFolder ? corv::WriteMapPage(*mapFolder, which, mapSettings)
                              : corv::Result<std::filesystem::path>(mapFolder.error());
        if (!page) {
            wxLogWarning("Could not write the map page: %s", wxString::FromUTF8(page.error().text));
            continue;
        }
        (which == 1 ? m_strGoogleMapPage : m_strBaiduMapPage) = *page;
    }

    const std::unique_ptr<corv::StartupUi> ui = MakeStartupUi();
    const corv::StartupChoice choice = corv::ChooseFamilyAndPort(*ui, m_registry.moduletype, m_commPort);
    g_nModuleFamily = choice.family;
    m_strAtcDbPath = corv::AtcDbPath(m_strParamDir, g_nModuleFamily);
    m_strApnDbPath = corv::ApnDbPath(m_strParamDir);
    corv::SetCatalogueFiles(
        {{m_strAtcDbPath, m_dbKeys.m_strAtcDbKey}, {m_strApnDbPath, m_dbKeys.m_strApnDbKey}, g_fpTempLog,
         m_dbKeys.m_strAtcEditPassword});
    if (!choice.proceed)
        return false;
    RefreshDeviceList();

    m_dataLog = std::make_unique<corv::DataLogFiles>(m_strParamDir, corv::UserDataDir(kProgram));
    m_dataLog->SetSettings(corv::DataLogSettingsFrom(m_sysParam));

    corv::MainFrameContext context;
    context.family = g_nModuleFamily;
    context.sysParam = &m_sysParam;
    context.paramDir = m_strParamDir;
    context.flags = this;
    context.prompt = &Prompt();
    context.midViewWidthChanged = &m_bMidViewWidthChanged;
    context.dataLog = m_dataLog.get();
    context.googleMapPage = m_strGoogleMapPage;
    context.baiduMapPage = m_strBaiduMapPage;
    context.commPort = &m_commPort;
    context.rxBuffers = &m_rxBuffers;
    context.rxWakeup = &m_rxWakeup;
    context.tools = corv::LoadToolCommands(m_strParamDir / "sysparam.ini");
    context.helpDir = m_strExeDir;
    context.sendFilePath = &m_registry.m_strSendFilePath;
    context.skinIndex = &m_registry.m_nSkinIndex;
    auto* frame = new corv::CMainFrame(context);
    SetTopWindow(frame);
    frame->PlaceFromSettings(m_sysParam);
    frame->Show();
    frame->SetTitle(wxString::FromUTF8(corv::GetVersionTitle()));
    if (!m_settingsNotes.empty()) {
        CallAfter([this] {
            for (const std::string& note : std::exchange(m_settingsNotes, {}))
                Prompt().MessageBox(note, wxOK);
        });
    }
    return true;
}

void COrvantaApp::RefreshDeviceList()
{
    // The pattern matches nothing in particular: the walk is what fills the names.
    (void)m_deviceHelper.FindDevices("XX");
    m_deviceNames = m_deviceHelper.DeviceNames();
}

void COrvantaApp::OnAppAbout()
{
    corv::CAboutDlg dialog(GetTopWindow(), corv::LoadToolCommands(m_strParamDir / "sysparam.ini").contactUrl);
    dialog.ShowModal();
}

int COrvantaApp::OnExit()
{
    // Workers still waiting on the UI thread are released from here on.
    corv::SetUiShuttingDown(true);
    m_registry.moduletype = g_nModuleFamily;
    corv::Registry registry(kProgram);
    if (auto ok = corv::SaveRegistryValues(registry, m_registry); !ok)
        wxLogWarning("%s", corv::SaveFailureText("program's settings", registry.Path(), ok.error()));
    if (g_fpTempLog) {
        std::fclose(g_fpTempLog);
        g_fpTempLog = nullptr;
    }
    return wxApp::OnExit();
}
