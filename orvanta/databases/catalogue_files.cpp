/*
 * Holds one process-wide value behind a mutex; the getter returns a copy, which later sets leave
 * unchanged.
 */
#include "orvanta/databases/catalogue_files.h"

#include <mutex>

namespace corv {

namespace {
std::mutex g_lock;
CatalogueFiles g_files;
}  // namespace

void SetCatalogueFiles(CatalogueFiles files)
{
    std::lock_guard lock(g_lock);
    g_files = std::move(files);
}

CatalogueFiles GetCatalogueFiles()
{
    std::lock_guard lock(g_lock);
    return g_files;
}

}  // namespace corv
