// Saving a file the user named or the program keeps (a document, a settings file, a package, a backup, an
// exported workbook or picture, a saved log, a print to a file), all or nothing and in one way for every program:
//
// - The file is found through its symbolic links: the link stays a link and the file it names gets the new
//   bytes; a link to a file not yet there makes that file where the link points.
// - A file that is read-only (no write bit in its mode, whoever runs the program, root included), one this user
//   may not write, or anything that is not a regular file (a folder, a FIFO, a device) is refused with its reason
//   and keeps its bytes; nothing is opened on it.
// - The bytes go into an unnamed file in the file's folder, flushed to the disk and given the old file's mode,
//   which takes the file's place only when whole. A kill at any moment leaves either the old file or the new one
//   and no other file under a name a user would take. Where the folder's file system cannot make an unnamed file,
//   the bytes go into a file whose name carries a mark only this user's saves can make; the next save of the same
//   file removes such a file that a killed save left. A file that merely looks like one is never removed.
// - On any failure (a full disk, the process's file-size limit, a folder that cannot be written) the old file is
//   kept as it was and the error names the file and the reason.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corv {

// Writes `bytes` as the whole content of `file`. A new file gets `newMode` less the umask.
Status ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, unsigned newMode = 0644);

// The same for content too large to hold at once: `write` is given the descriptor of the new, still unnamed file
// and writes the whole content to it (WriteAllTo helps); an error it returns ends the save, keeps the old file
// and is returned as it is, so that the caller can tell its own failures from the save's.
using ContentWriter = std::function<Status(int fd)>;
Status ReplaceFileWith(const std::filesystem::path& file, const ContentWriter& write, unsigned newMode = 0644);

// Writes all of `bytes` to `fd`, going on after an interrupted or short write; an error names `file`.
Status WriteAllTo(int fd, std::string_view bytes, const std::filesystem::path& file);

// The reason alone of a save's failure given by the functions above for `file` ("the file is read-only",
// "write: File too large", "it is a folder, not a regular file"), for a program that words the failure its own way.
std::string SaveFailureReason(const Error& error, const std::filesystem::path& file);

// The refusal a save of `file` would meet before writing a byte (not a regular file, read-only, not this user's
// to write), or success: for a program that asks before replacing a file and should not ask about one it cannot.
Status SaveRefusal(const std::filesystem::path& file);

// The file a save of `file` writes: `file` itself, or the file its chain of symbolic links names.
std::filesystem::path SaveTarget(const std::filesystem::path& file);

// The process's umask, read without setting it: umask() can only be read by changing it, and a file another
// thread creates in between would get the wrong mode. A file made under a temporary name takes 0666 less this
// to get the mode a direct creation would have given it.
mode_t CurrentUmask();

namespace save_detail {
// Saves without the unnamed file, as on a file system that cannot make one. For tests of that way.
Status ReplaceFileWithNamedTemporary(const std::filesystem::path& file, const ContentWriter& write,
                                     unsigned newMode = 0644);
// Where this user's mark for temporary names is kept.
std::filesystem::path MarkKeyFile();
}  // namespace save_detail

}  // namespace corv
