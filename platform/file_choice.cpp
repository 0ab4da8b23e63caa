/*
 * Turns dialog texts into filters, folder listings and paths. A filter text is cut into caption
 * and pattern pairs, a pattern then selects files by name, and typed or initial names are joined
 * or split purely as text. Nothing is kept between calls, and only the listing reads the file
 * system.
 */
#include "platform/file_choice.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>

namespace corv {

std::vector<FileFilter> ParseFileFilter(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // The "<=" lets an empty last part through: "a|b||" gives "a", "b", "" and "", whose last two
    // form the closing pair.
    while (begin <= text.size()) {
        std::size_t bar = text.find('|', begin);
        if (bar == std::string::npos)
            bar = text.size();
        parts.push_back(text.substr(begin, bar - begin));
        begin = bar + 1;
    }
    std::vector<FileFilter> filters;
    // Steps by pairs, so a last part without a partner is dropped; a lone "Bin" yields no pair and
    // ends in the default filter below.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break;  // the "||" that ends the list
        filters.push_back({parts[i], parts[i + 1].empty() ? "*" : parts[i + 1]});
    }
    if (filters.empty())
        filters.push_back({"*", "*"});
    return filters;
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern)
{
    std::size_t begin = 0;
    while (begin <= pattern.size()) {
        std::size_t end = pattern.find(';', begin);
        if (end == std::string::npos)
            end = pattern.size();
        std::string part = pattern.substr(begin, end - begin);
        // Strips leading blanks, as in "*.bin; *.hex". For a part of blanks only, the search gives
        // npos and the erase empties it, so it is skipped.
        part.erase(0, part.find_first_not_of(' '));
        if (part == "*.*")
            part = "*";
        // Without FNM_PERIOD a leading dot is nothing special, so "*" also lists hidden files,
        // unlike hidden folders.
        if (!part.empty() && ::fnmatch(part.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern)
{
    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec so that one entry whose type cannot be read does not end the listing;
        // it is then treated as a file.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (name[0] != '.')
                folders.push_back({name, true});
        } else if (MatchesFilePattern(name, pattern)) {
            files.push_back({name, false});
        }
    }
    const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

std::string ResolveTypedName(const std::string& folder, const std::string& typed)
{
    // With HOME unset or empty, "~/x" falls through and is joined to the folder like a relative
    // name.
    if (typed.rfind("~/", 0) == 0) {
        if (const char* home = std::getenv("HOME"); home && *home)
            return (std::filesystem::path(home) / typed.substr(2)).string();
    }
    if (!typed.empty() && typed[0] == '/')
        return typed;
    return (std::filesystem::path(folder) / typed).string();
}

InitialChoice SplitInitialFile(const std::string& initialFile, const std::string& currentFolder)
{
    InitialChoice choice{currentFolder, initialFile};
    const std::size_t slash = initialFile.rfind('/');
    if (slash != std::string::npos) {
        // For "/app.bin" the part before the slash is empty, so the root is named outright.
        choice.folder = slash == 0 ? std::string(1, '/') : initialFile.substr(0, slash);
        choice.name = initialFile.substr(slash + 1);
    }
    if (choice.name.find_first_of("*?") != std::string::npos)
        choice.name.clear();
    return choice;
}

}  // namespace corv
