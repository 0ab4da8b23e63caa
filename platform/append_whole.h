// Lines appended to a log go in whole or not at all. A write that stops part way (the process's file-size
// limit, a disk with a few bytes of room) would leave half a line that the next line runs on from; here what
// got in is cut off again, so the file ends as it did before the line.
#pragma once

#include <cstdio>
#include <string_view>

namespace corv {

// Writes all of `bytes` to `fd`, a log opened to append with nothing buffered in front of it. Returns 0 when
// every byte reached the file, else the error number (EIO when the system named none). On a failure a regular
// file that still ends with this write's bytes is cut back to its length before the write; a device or a pipe
// keeps nothing to cut, and a file another writer has added to since is left as it is.
int AppendWhole(int fd, std::string_view bytes);

// The same for a stream: what stdio holds for it goes out first, then the bytes go straight to its descriptor.
int AppendWhole(std::FILE* log, std::string_view bytes);

}  // namespace corv
