// Opening a .Zo file as large as the program accepts (16 MB), its bytes one long note on the structure shown
// (the worst case for the notes box, which lays out a line as a whole), through the window's start-up path:
// the frame is built, the file opened and every view loaded, and the window shown and idle. Prints
// `BENCH <name> <value> <unit>` lines: the time in seconds, the peak memory of the process, and beside them
// the file-size limit, the file's size and whether the note came up shown in part.
//
//   bench_trelvik_open [--bytes N] [--line N]
//     --bytes  the note's size; default: the largest the limit lets through
//     --line   characters per line of the note (CR LF between lines); default: the whole note one line
#include <wx/app.h>
#include <wx/log.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "trelvik/document/impedance_doc.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/structure_view.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/structure_table.h"

namespace {

using namespace trelvik;
using Clock = std::chrono::steady_clock;

class CountingPrompt : public CTrelvikPrompt {
public:
    int MessageBox(const std::string& text, long) override
    {
        std::fprintf(stderr, "message: %.200s\n", text.c_str());
        ++shown;
        return wxOK;
    }
    int shown = 0;
};

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int NotesField()
{
    const auto& fields = Structure(0).fields;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (fields[f].role == FieldRole::Notes) return static_cast<int>(f);
    return -1;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
    int OnRun() override
    {
        const std::size_t limit = CImpedanceCalculatorDoc::kMaxFileBytes;
        // The largest record the limit lets through: every byte that the header, H and the empty strings
        // leave goes to the note (whose length then takes 0xFF, 0xFFFF and 32 bits, six bytes more than an
        // empty one).
        CImpedanceCalculatorDoc doc;
        doc.SetField(0, 0, "10");
        const std::size_t base = doc.Store(0)->size();
        std::size_t noteBytes = limit - base - 6;
        std::size_t lineChars = 0;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::strcmp(argv[i].c_str(), "--bytes") == 0) noteBytes = std::strtoull(argv[i + 1].c_str(), nullptr, 10);
            if (std::strcmp(argv[i].c_str(), "--line") == 0) lineChars = std::strtoull(argv[i + 1].c_str(), nullptr, 10);
        }

        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("trelvik_open_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / "large.Zo";
        {
            std::string note(noteBytes, 'x');
            for (std::size_t i = 0; i < note.size(); i += 97) note[i] = ' ';  // words
            if (lineChars > 0)
                for (std::size_t i = lineChars; i + 1 < note.size(); i += lineChars + 2) {
                    note[i] = '\r';
                    note[i + 1] = '\n';
                }
            doc.SetField(NotesField(), 0, note);
            const auto image = doc.Store(0);
            if (!image) {
                std::fprintf(stderr, "cannot build the file: %s\n", image.error().text.c_str());
                return 1;
            }
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
        }
        const auto fileSize = std::filesystem::file_size(file);
        const double rssBefore = PeakRssMb();

        auto registry = corv::Registry::AtPath(dir / "registry.ini");
        CountingPrompt prompt;
        const auto t0 = Clock::now();
        auto* frame = new CMainFrame(registry, prompt);
        frame->Startup(file.string());
        frame->Show();
        // Shown and idle: every pending paint and layout done.
        for (int i = 0; i < 20; ++i) {
            while (Pending()) Dispatch();
            ProcessIdle();
            wxYield();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const bool loaded = frame->ActiveView()->NotesEdit()->GetLastPosition() > 0;
        const bool inPart = frame->ActiveView()->NotesShownInPart();

        std::printf("BENCH trelvik_open_line_chars %zu chars\n", lineChars);
        std::printf("BENCH trelvik_open_file_bytes %llu bytes\n", static_cast<unsigned long long>(fileSize));
        std::printf("BENCH trelvik_open_limit_bytes %zu bytes\n", limit);
        std::printf("BENCH trelvik_open_seconds %.3f s\n", ms / 1000.0);
        std::printf("BENCH trelvik_open_peak_rss %.0f MB\n", PeakRssMb());
        std::printf("BENCH trelvik_open_peak_rss_before %.0f MB\n", rssBefore);
        std::printf("BENCH trelvik_open_loaded %d bool\n", loaded ? 1 : 0);
        std::printf("BENCH trelvik_open_note_in_part %d bool\n", inPart ? 1 : 0);
        std::printf("BENCH trelvik_open_messages %d count\n", prompt.shown);
        frame->Destroy();
        while (Pending()) Dispatch();
        std::filesystem::remove_all(dir);
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
