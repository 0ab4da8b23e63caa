// Reading and replacing the files a program keeps or the user names (settings, documents) when the path may
// be anything: a FIFO, a device or a folder, directly or through a symbolic link, or a file far larger than
// its kind ever is. Such a path is refused at once with a message that says why, instead of blocking in
// open() or reading without end, and a file that was refused is never replaced by a later write.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace corv {

// How a file of this st_mode is named in a refusal: "a FIFO", "a device", "a folder", "a socket".
const char* FileKindName(unsigned mode);

// The whole content of a regular file (a symbolic link to one is followed) of at most `maxBytes` bytes. The
// file is opened non-blocking and looked at before anything is read. A missing file is a NotFound error;
// any other kind of file, or a larger one, a Malformed error naming the path and the reason.
Result<std::string> ReadBoundedFile(const std::filesystem::path& file, std::size_t maxBytes);

// A regular file (a symbolic link to one is followed) opened for reading in binary mode, without blocking on a
// FIFO or a device: anything else is refused with a Malformed error naming the path and its kind, a missing
// file with a NotFound error. The caller closes the stream.
Result<std::FILE*> OpenRegularFileForReading(const std::filesystem::path& file);

// A regular file (a symbolic link to one is followed) created, or emptied, for writing in binary mode, without
// blocking on a FIFO or a device: anything else in its place is refused with a Malformed error naming the path
// and its kind, and left as it is. The caller closes the stream.
Result<std::FILE*> CreateRegularFileForWriting(const std::filesystem::path& file);

// A log opened to append (created when missing): a regular file (a symbolic link to one is followed), opened
// without blocking on a FIFO or a device, and refused with a Malformed error naming the path and its kind when it
// is anything else; nothing is written to it then. Gives the descriptor; the caller closes it.
Result<int> OpenRegularFileForAppending(const std::filesystem::path& file);

// Whether `file` is a regular file (a symbolic link to one is followed), looked at without opening it: a missing
// file is a NotFound error, any other kind a Malformed error naming the path and its kind.
Status CheckRegularFile(const std::filesystem::path& file);

// Whether a writer may replace `file`: it is missing, or a regular file of at most `maxBytes` bytes. The
// error says why, followed by `outcome`, what the writer does instead.
Status CheckReplaceable(const std::filesystem::path& file, std::size_t maxBytes,
                        const char* outcome = "it is left as it is");

}  // namespace corv
