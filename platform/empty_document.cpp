/*
 * Keeps the path of a document without content and a most-recently-used list backed by profile
 * values. The document takes a new path only after the open or the write has succeeded. The list
 * is read once, at construction; after that the copy in memory leads, and Add writes it back slot
 * by slot.
 */
#include "platform/empty_document.h"

#include "platform/bounded_file.h"
#include "platform/replace_file.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace corv {

namespace {
constexpr const char* kRecentSection = "Recent File List";

// Normalizing works on the text alone, so links are not resolved: "/a/./b/../c.txt" becomes
// "/a/c.txt". Different spellings of one path thus compare equal in the list. If no absolute path
// can be formed, the given one is used.
std::string FullPath(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    return (ec ? file : full).lexically_normal().string();
}
}  // namespace

void CEmptyDocument::OnNewDocument()
{
    m_path.clear();
}

Status CEmptyDocument::OnOpenDocument(const std::filesystem::path& file)
{
    Result<std::FILE*> opened = OpenRegularFileForReading(file);
    if (!opened)
        return opened.error();
    // The document reads nothing of it.
    std::fclose(*opened);
    m_path = FullPath(file);
    return {};
}

Status CEmptyDocument::OnSaveDocument(const std::filesystem::path& file)
{
    if (Status written = ReplaceFileWhole(file, std::string_view()); !written)
        return written;
    m_path = FullPath(file);
    return {};
}

std::string CEmptyDocument::Title() const
{
    return m_path.empty() ? std::string("Untitled") : m_path.filename().string();
}

CRecentFileList::CRecentFileList(Registry registry) : m_registry(std::move(registry))
{
    for (int i = 1; i <= kSize; ++i) {
        std::string file = m_registry.GetString(kRecentSection, "File" + std::to_string(i));
        // Empty slots and repeats are skipped and gaps close: "a", "", "a", "b" loads as a, b.
        if (!file.empty() && std::find(m_entries.begin(), m_entries.end(), file) == m_entries.end())
            m_entries.push_back(std::move(file));
    }
}

Status CRecentFileList::Add(const std::filesystem::path& file)
{
    const std::string full = FullPath(file);
    // Erasing first turns a repeat into a move to the front: {a, b, c} with c added gives {c, a,
    // b}.
    std::erase(m_entries, full);
    m_entries.insert(m_entries.begin(), full);
    if (m_entries.size() > static_cast<std::size_t>(kSize))
        m_entries.resize(kSize);
    // Holds the first failure, while the remaining slots are still written.
    Status kept;
    for (int i = 0; i < kSize; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        Status written =
            m_registry.WriteString(kRecentSection, "File" + std::to_string(i + 1), at < m_entries.size() ? m_entries[at] : "");
        if (!written && kept)
            kept = written;
    }
    return kept;
}

Registry FrameworkRegistry(std::string_view program)
{
    return Registry("Local AppWizard-Generated Applications/" + std::string(program));
}

}  // namespace corv
