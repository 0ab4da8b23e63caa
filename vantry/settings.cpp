#include "vantry/settings.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/clock.h"

namespace vantry {

namespace {

std::mutex g_mutex;
std::optional<VantrySettings> g_settings;
corv::Clock* g_clock = nullptr;
NoticeHandler g_notice;

VantrySettings LoadInstallationSettings()
{
    return VantrySettings{};
}

}  // namespace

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
    if (g_notice) {
        g_notice(text);
        return;
    }
    std::fprintf(stderr, "vantry: %s\n", text.c_str());
}

void SetNoticeHandler(NoticeHandler handler)
{
    g_notice = std::move(handler);
}

}  // namespace vantry
