/*
 * Keeps the process-wide list of texts to hide and masks them in what is shown. DisplaySecret
 * objects add and remove entries under one lock, and the other functions read the list under it.
 */
#include "orvanta/core/display_secrets.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace corv {
namespace {

std::mutex g_secretsLock;
std::vector<std::string> g_secrets;  // one entry per registration
// Lets HasDisplaySecrets answer without the lock; it is written only while the lock is held.
std::atomic<int> g_secretCount{0};

}  // namespace

DisplaySecret::DisplaySecret(std::string secret) : m_secret(std::move(secret))
{
    if (m_secret.empty())
        return;
    std::lock_guard lock(g_secretsLock);
    g_secrets.push_back(m_secret);
    g_secretCount = static_cast<int>(g_secrets.size());
}

DisplaySecret::~DisplaySecret()
{
    if (m_secret.empty())
        return;
    std::lock_guard lock(g_secretsLock);
    // Removes one entry only, so a text registered twice stays masked until both objects are gone.
    auto it = std::find(g_secrets.begin(), g_secrets.end(), m_secret);
    if (it != g_secrets.end())
        g_secrets.erase(it);
    g_secretCount = static_cast<int>(g_secrets.size());
}

bool HasDisplaySecrets()
{
    return g_secretCount.load() > 0;
}

std::string MaskDisplaySecrets(std::string_view text)
{
    std::string out(text);
    if (!HasDisplaySecrets())
        return out;
    std::lock_guard lock(g_secretsLock);
    // Longer secrets first, so one that contains another is masked whole.
    std::vector<std::string> secrets = g_secrets;
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& secret : secrets) {
        // The search goes on behind the asterisks just written; otherwise a secret made of
        // asterisks would be found there forever.
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + secret.size()))
            out.replace(at, secret.size(), std::string(secret.size(), '*'));
    }
    return out;
}

std::size_t SecretPrefixTailLength(std::string_view text)
{
    if (!HasDisplaySecrets())
        return 0;
    std::lock_guard lock(g_secretsLock);
    std::size_t longest = 0;
    for (const std::string& secret : g_secrets) {
        // The minus one leaves complete secrets out and cannot wrap, as empty ones are not
        // registered. With "hunter2" registered, "PWD=hun" gives 3.
        const std::size_t most = std::min(text.size(), secret.size() - 1);
        for (std::size_t n = most; n > longest; --n) {
            if (text.substr(text.size() - n) == std::string_view(secret).substr(0, n)) {
                longest = n;
                break;
            }
        }
    }
    return longest;
}

}  // namespace corv
