// The document of a single-document program whose document holds no data, and the framework's list of recent
// files. Opening a file judges it and reads nothing; saving writes nothing into the file. The recent-file list
// keeps the last four files opened or saved as, in the program's profile values, newest first.
#pragma once

#include "platform/registry.h"
#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

class CEmptyDocument {
public:
    // A new document: untitled, with no file.
    void OnNewDocument();
    // Takes `file` as the document's file once it is judged a regular file that can be opened for reading (it is
    // opened without waiting on a FIFO or a device, and nothing is read). A refused file leaves the document as
    // it was; the error names the file and the reason.
    Status OnOpenDocument(const std::filesystem::path& file);
    // Writes the document's content (nothing) as the whole content of `file`, all or nothing, and takes it as the
    // document's file. A failed write leaves the document as it was; the error names the file and the reason.
    Status OnSaveDocument(const std::filesystem::path& file);

    // The document's file, empty while it is untitled.
    const std::filesystem::path& PathName() const { return m_path; }
    // "Untitled", or the file's name.
    std::string Title() const;

private:
    std::filesystem::path m_path;
};

class CRecentFileList {
public:
    static constexpr int kSize = 4;

    // The list as the profile keeps it (section "Recent File List", keys "File1" to "File4").
    explicit CRecentFileList(Registry registry);

    // Puts the file's full path first, once, and writes the list back; the fifth entry drops out.
    Status Add(const std::filesystem::path& file);
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    Registry m_registry;
    std::vector<std::string> m_entries;
};

// Where the profile values of a program lie that keeps them under the framework's registry key "Local
// AppWizard-Generated Applications": that key, then the program's name, as folders of the user's configuration
// folder.
Registry FrameworkRegistry(std::string_view program);

}  // namespace corv
