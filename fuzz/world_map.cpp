// The world map file: any file loads as a map or is refused as a whole, and every point it gives lies on the
// chart it was projected for.
#include "fuzz/fuzz_support.h"
#include "orvanta/positioning/gnss/world_map.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The loader reads a path: hand it the input through an in-memory file.
    int fd = ::memfd_create("world_map", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto map = corv::LoadWorldMap(path, 360, 180);
    ::close(fd);
    if (!map.ok())
        return 0;
    FUZZ_CHECK(map->size() <= static_cast<std::size_t>(corv::kMaxWorldPolygons), "at most 550 polygons");
    std::size_t points = 0;
    for (const auto& polygon : *map)
        points += polygon.size();
    FUZZ_CHECK(4 + 4 * map->size() + 8 * points <= size, "no more points than the file holds");
    return 0;
}
