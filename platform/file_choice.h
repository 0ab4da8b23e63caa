// What the file-choice dialogs show and decide, apart from the window: the filter text in the form
// "caption|pattern|caption|pattern||", the entries of a folder that a pattern lets through, and the path that
// a typed file name stands for.
#pragma once

#include <string>
#include <vector>

namespace corv {

struct FileFilter {
    std::string caption;
    std::string pattern;  // one or more shell patterns separated by ';'
};

// Caption and pattern pairs; an empty text or one without '|' gives one filter "*" that lets every file through.
std::vector<FileFilter> ParseFileFilter(const std::string& text);

// Whether a file name matches one of the pattern's parts. Case does not count (a "*.BIN" pattern finds
// "fw.bin"), and "*.*" takes every name, a name without a dot included.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// The sub-folders of a folder (hidden ones left out), then its files that match the pattern, each group
// sorted by name. An unreadable folder gives no entries.
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern);

// The full path a typed name stands for: an absolute name as it is, else the name in the folder; "~/" at
// its start is the user's home.
std::string ResolveTypedName(const std::string& folder, const std::string& typed);

struct InitialChoice {
    std::string folder;
    std::string name;
};

// Where a dialog given an initial file name opens: the name's folder ("/fw/app.bin" opens "/fw"), else the
// current folder; a name with a wildcard ("*.*") only says which files to show and leaves the name empty.
InitialChoice SplitInitialFile(const std::string& initialFile, const std::string& currentFolder);

}  // namespace corv
