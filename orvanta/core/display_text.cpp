/*
 * Passes texts to the one registered sink, masked while secrets are registered.
 */
#include "orvanta/core/display_text.h"

#include "orvanta/core/display_secrets.h"

#include <mutex>
#include <shared_mutex>

namespace corv {

namespace {

std::shared_mutex& SinkLock()
{
    static std::shared_mutex lock;
    return lock;
}

DisplaySink* g_displaySink = nullptr;

}  // namespace

void SetDisplaySink(DisplaySink* sink)
{
    std::unique_lock lock(SinkLock());
    g_displaySink = sink;
}

void DisplayText(int kind, std::string_view text)
{
    // Held during Display, so a sink that calls SetDisplaySink from there would wait for itself.
    std::shared_lock lock(SinkLock());
    if (!g_displaySink)
        return;
    if (HasDisplaySecrets())
        g_displaySink->Display(kind, MaskDisplaySecrets(text));
    else
        g_displaySink->Display(kind, text);
}

}  // namespace corv
