/*
 * Helpers for comparing, stripping and listing package file names, and for filling or clearing one
 * item record. Names are raised to upper case first, so that the plain substring tests work
 * whatever case the files have on disk.
 */
#include "kestrow/engines/qualcomm/qc_package_files.h"

#include <algorithm>
#include <cctype>

namespace corv::kestrow::qc_package {

namespace fs = std::filesystem;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `part` must not be empty: an empty one is found at every position and the loop would not end.
void Remove(std::string* text, const std::string& part)
{
    for (std::size_t at = text->find(part); at != std::string::npos; at = text->find(part, at))
        text->erase(at, part.size());
}

std::vector<fs::path> List(const std::string& folder, bool folders)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read gives false here, so it is listed among the files.
        if (entry.is_directory(typeError) == folders)
            entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return entries;
}

void SetItem(QC_FILE_ITEM* item, const std::string& name, const std::string& path)
{
    item->name = name;
    item->path = path;
    item->present = true;
}

void ResetItem(QC_FILE_ITEM* item, const std::string& name)
{
    *item = QC_FILE_ITEM{};
    item->name = name;
}

}  // namespace corv::kestrow::qc_package
