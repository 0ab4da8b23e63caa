// Map pages for the positioning windows' web views: two stub pages in a folder of their own that record the
// script calls the page makes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corv {

struct MapStubs {
    MapStubs()
    {
        char pattern[] = "/tmp/corv_map_stubs_XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "";
        const char* stub =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<script>\n"
            "var calls = [];\n"
            "function ggetposition(a, b) { calls.push(['ggetposition', a, b]); }\n"
            "function addMark(a, b) { calls.push(['addMark', a, b]); }\n"
            "function ggetzoom() { return 12; }\n"
            "function ggetMapTypeId() { return 'roadmap'; }\n"
            "</script></body></html>\n";
        for (const char* name : {"first.html", "second.html"})
            std::ofstream(folder / name) << stub;
    }
    ~MapStubs() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

}  // namespace corv
