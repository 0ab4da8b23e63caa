// Saving a file the user named or the program keeps, all or nothing: the new content goes into a temporary
// file in the same folder, which is flushed and then renamed over the old one. A save that fails on the way
// (a full disk, a file-size limit, a folder that cannot be written) leaves the old file as it was.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <sys/types.h>
#include <string_view>

namespace corv {

// Writes `bytes` as the whole content of `file`. An existing file keeps its permission bits (a new one gets
// `newMode`, less the umask); a symbolic link is followed and the file it names is replaced. A path that is
// there but no regular file (a FIFO, a device, a folder) is refused without being opened. The error names
// the file and the reason, and says whether the old file was kept.
Status ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, unsigned newMode = 0644);

// The process's umask, read without setting it: umask() can only be read by changing it, and a file another
// thread creates in between would get the wrong mode. A file made under a temporary name takes 0666 less this
// to get the mode a direct creation would have given it.
mode_t CurrentUmask();

}  // namespace corv
