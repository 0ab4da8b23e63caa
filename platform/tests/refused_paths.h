// Paths that a settings or document reader must refuse without blocking: a FIFO, a device, a folder, links
// to them, and a file far larger than any file of its kind. Each is put where the program looks for its
// file; what stands there afterwards shows whether a writer touched it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace corv::test {

enum class RefusedPath { Fifo, LinkToFifo, LinkToDevice, Folder, LinkToFolder, Oversized };

struct RefusedPathCase {
    const char* name;
    RefusedPath kind;
};

inline const std::vector<RefusedPathCase>& RefusedPathCases()
{
    static const std::vector<RefusedPathCase> cases = {
        {"FIFO", RefusedPath::Fifo},
        {"link to a FIFO", RefusedPath::LinkToFifo},
        {"link to a device reading zeros", RefusedPath::LinkToDevice},
        {"folder", RefusedPath::Folder},
        {"link to a folder", RefusedPath::LinkToFolder},
        {"file of 64 MB", RefusedPath::Oversized},
    };
    return cases;
}

// Puts the thing at `path` (its helpers, a FIFO or a folder a link points to, beside it). False when it
// could not be made.
inline bool MakeRefusedPath(const std::filesystem::path& path, RefusedPath kind)
{
    std::error_code ec;
    const std::filesystem::path aside = path.string() + ".target";
    switch (kind) {
    case RefusedPath::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case RefusedPath::LinkToFifo:
        return ::mkfifo(aside.c_str(), 0600) == 0 && ::symlink(aside.c_str(), path.c_str()) == 0;
    case RefusedPath::LinkToDevice:
        // A node of its own for /dev/zero's device (1, 5) where this user may make one, so that a faulty
        // writer replacing the link's target could never replace the system's /dev/zero.
        if (::mknod(aside.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
            return ::symlink(aside.c_str(), path.c_str()) == 0;
        return ::symlink("/dev/zero", path.c_str()) == 0;
    case RefusedPath::Folder:
        return std::filesystem::create_directory(path, ec);
    case RefusedPath::LinkToFolder:
        return std::filesystem::create_directory(aside, ec) && ::symlink(aside.c_str(), path.c_str()) == 0;
    case RefusedPath::Oversized: {
        // Sparse: it costs no disk, yet a reader that takes it whole would hold 64 MB.
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return false;
        std::fputs("[SET]\nIP1=127\n", f);
        const bool ok = ::ftruncate(::fileno(f), 64 << 20) == 0;
        return std::fclose(f) == 0 && ok;
    }
    }
    return false;
}

// What stands at `path`: its type, size, and for a link where it points and what stands there.
inline std::string DescribePath(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    std::string d = std::to_string(st.st_mode & S_IFMT) + "/" + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(path, ec);
        d += " -> " + target.string() + " " + DescribePath(target);
    }
    return d;
}

}  // namespace corv::test
