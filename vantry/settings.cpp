/*
 * Reads the program's settings from its ini file and secret store, and keeps the process-wide
 * settings, clock and notice handler that the connection code asks for. Settings() loads on its
 * first call and returns the stored copy afterwards, so a SetSettings before that call keeps the
 * files from being read. ShowNotice passes its text to the installed handler, or to standard error
 * when there is none.
 */
#include "vantry/settings.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace vantry {

namespace {

std::mutex g_mutex;
std::optional<VantrySettings> g_settings;
// Null stands for the system clock. A replacement is held by bare pointer, so it must outlive its
// use here.
corv::Clock* g_clock = nullptr;
NoticeHandler g_notice;

}  // namespace

VantrySettings LoadInstallationSettings()
{
    VantrySettings settings;
    std::filesystem::path file = corv::ConfigDir("vantry") / "vantry.ini";
    // The struct's own initial value goes in as the fallback argument, so the defaults stay in one
    // place, the VantrySettings declaration.
    settings.odbcDriver = corv::ReadProfileString(file, "ODBC", "Driver", settings.odbcDriver);
    settings.loginTimeoutSeconds = corv::ReadProfileInt(file, "ODBC", "LoginTimeout", settings.loginTimeoutSeconds);
    for (std::size_t i = 0; i < settings.pinTestServers.size(); ++i) {
        // Indices count from zero and keys from one: index 0 reads Server1 and index 3 reads
        // Server4.
        settings.pinTestServers[i] = corv::ReadProfileString(file, "PinTest", "Server" + std::to_string(i + 1), "");
    }
    settings.pinTestLogin = corv::ReadProfileString(file, "PinTest", "Login", settings.pinTestLogin);
    settings.pinTestDatabase = corv::ReadProfileString(file, "PinTest", "Database", settings.pinTestDatabase);
    settings.pinTestPort = corv::ReadProfileInt(file, "PinTest", "Port", settings.pinTestPort);
    settings.pinTestPassword =
        corv::SecretStore::ForProgram("vantry").Get("PinTest", "Password").value_or(std::string());
    return settings;
}

const VantrySettings& Settings()
{
    std::lock_guard lock(g_mutex);
    if (!g_settings) {
        g_settings = LoadInstallationSettings();
    }
    return *g_settings;
}

void SetSettings(VantrySettings settings)
{
    std::lock_guard lock(g_mutex);
    g_settings = std::move(settings);
}

corv::Clock& VantryClock()
{
    return g_clock ? *g_clock : corv::SystemClock();
}

void SetVantryClock(corv::Clock* clock)
{
    g_clock = clock;
}

void ShowNotice(const std::string& text)
{
    // Taken under the lock, called outside it: a handler waits for its user, and other threads may raise
    // notices of their own meanwhile.
    NoticeHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_notice;
    }
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "vantry: %s\n", text.c_str());
}

void SetNoticeHandler(NoticeHandler handler)
{
    std::lock_guard lock(g_mutex);
    g_notice = std::move(handler);
}

}  // namespace vantry
