// Solve times of Trelvik's field solvers and a comparison with atlc (a finite-difference solver for
// arbitrary cross-sections, Debian package atlc) on the same cross-section, run in the same process
// run when atlc is installed. Prints `BENCH <name> <value> <unit>` lines.
//
//   trelvik_bench [--no-atlc] [--atlc-grid N]   (N pixels per plane spacing, default 160)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "trelvik/solvers/calc_builders.h"
#include "trelvik/solvers/coplanar_solver.h"
#include "trelvik/solvers/solver_threads.h"
#include "trelvik/solvers/strip_solver.h"

extern char** environ;

namespace {

using namespace trelvik;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median of several runs of a solve on a fresh copy of the record.
double MedianSolveMs(SolverKind kind, const CALC_PARAMS& record, int runs, int* nodes = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        CALC_PARAMS p = record;
        const auto t0 = Clock::now();
        const SolveReport r = RunSolver(kind, p);
        times.push_back(Ms(Clock::now() - t0));
        if (!r.ok()) std::fprintf(stderr, "solve failed: %s\n", r.text.c_str());
        if (nodes) *nodes = r.nodes;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Structure {
    const char* name;
    SolverKind kind;
    CALC_PARAMS record;
};

// Every structure with the dimensions a user starts from (H 10, W and W1 5, T 1.4, Er 4.2; pairs 3
// apart; coplanar gap 2 with the Plane ground), filled by the automation builders.
std::vector<Structure> DefaultStructures()
{
    const double H = 10, H1 = 4, W = 5, W1 = 5, T = 1.4, S = 3, Er = 4.2, Sc = 2;
    std::vector<Structure> v = {
        {"surface_microstrip", SolverKind::Microstrip, *BuildSurfaceMicrostrip(H, W, W1, 100, T, Er, 1)},
        {"embedded_microstrip", SolverKind::Microstrip, *BuildEmbeddedMicrostrip(H, H1, W, W1, 100, T, Er, 1)},
        {"coated_microstrip", SolverKind::Microstrip, *BuildCoatedMicrostrip(H, 2, W, W1, 100, T, Er, 1)},
        {"symmetrical_stripline", SolverKind::Stripline, *BuildSymmetricalStripline(H, W, W1, 200, T, Er, 1)},
        {"offset_stripline", SolverKind::Stripline, *BuildOffsetStripline(H, H1, W, W1, 100, T, Er, 1)},
        {"ec_surface_microstrip", SolverKind::Microstrip, *BuildSurfaceMicrostrip(H, W, W1, S, T, Er, 2)},
        {"ec_embedded_microstrip", SolverKind::Microstrip, *BuildEmbeddedMicrostrip(H, H1, W, W1, S, T, Er, 2)},
        {"ec_coated_microstrip", SolverKind::Microstrip, *BuildCoatedMicrostrip(H, 2, W, W1, S, T, Er, 2)},
        {"ec_symmetrical_stripline", SolverKind::Stripline, *BuildSymmetricalStripline(H, W, W1, S, T, Er, 2)},
        {"ec_offset_stripline", SolverKind::Stripline, *BuildOffsetStripline(H, H1, W, W1, S, T, Er, 2)},
        {"broadside_stripline", SolverKind::Broadside, *BuildBroadsideStripline(20, 5, W, W1, 0, T, Er)},
        {"surface_coplanar", SolverKind::Coplanar, *BuildSurfaceCoplanar(H, W, W1, 0, 0, T, Sc, 100, Er, true, false, 9)},
        {"coated_coplanar", SolverKind::Coplanar, *BuildCoatedCoplanar(H, 2, W, W1, 0, 0, T, Sc, 100, Er, true, true, 17)},
        {"embedded_coplanar", SolverKind::Coplanar, *BuildEmbeddedCoplanar(H, H1, W, W1, 0, 0, T, Sc, 100, Er, true, true, 17)},
        {"offset_coplanar_stripline", SolverKind::Coplanar, *BuildOffsetCoplanarStripline(H, H1, W, W1, 0, 0, T, Sc, 100, Er, true, 1)},
        {"diff_surface_coplanar", SolverKind::Coplanar, *BuildSurfaceCoplanar(H, W, W1, 0, 0, T, Sc, S, Er, true, false, 10)},
        {"diff_coated_coplanar", SolverKind::Coplanar, *BuildCoatedCoplanar(H, 2, W, W1, 0, 0, T, Sc, S, Er, true, true, 18)},
        {"diff_embedded_coplanar", SolverKind::Coplanar, *BuildEmbeddedCoplanar(H, H1, W, W1, 0, 0, T, Sc, S, Er, true, false, 18)},
        {"diff_coplanar_stripline", SolverKind::Coplanar, *BuildOffsetCoplanarStripline(H, H1, W, W1, 0, 0, T, Sc, S, Er, true, 2)},
    };
    return v;
}

// Offset stripline between planes 1 apart: base at 0.3, 0.5 wide, 0.1 thick, Er 4. Its converged
// impedance, 38.431 ohms, is the Richardson limit of atlc runs at 80, 160 and 320 pixels per plane
// spacing (trelvik/solvers/tests/atlc/references.txt).
constexpr double kOffsetReference = 38.431;

CALC_PARAMS OffsetStriplineRecord()
{
    CALC_PARAMS p;
    p.flags = CALC_SINGLE;
    p.H = 1.0;
    p.H1 = 0.3;
    p.W = p.W1 = 0.5;
    p.T = 0.1;
    p.S = 100.0;
    p.Er = 4.0;
    return p;
}

// The same cross-section as a 24-bit bitmap: green planes, red trace, dielectric 0x00ff80, walls
// 3 plane spacings to each side.
bool WriteOffsetBitmap(const std::string& path, int n)
{
    const int width = static_cast<int>(std::lround(6.5 * n)), height = n + 2;
    const int rowBytes = (3 * width + 3) & ~3;
    std::vector<unsigned char> img(static_cast<std::size_t>(rowBytes) * height, 0);
    auto put = [&](int x, int y, unsigned r, unsigned g, unsigned b) {  // y from the top
        unsigned char* px = &img[static_cast<std::size_t>(height - 1 - y) * rowBytes + 3 * x];
        px[0] = static_cast<unsigned char>(b);
        px[1] = static_cast<unsigned char>(g);
        px[2] = static_cast<unsigned char>(r);
    };
    const int x0 = static_cast<int>(std::lround((6.5 / 2 - 0.25) * n)), x1 = x0 + static_cast<int>(std::lround(0.5 * n));
    const int base = height - 2 - static_cast<int>(std::lround(0.3 * n));
    const int rows = static_cast<int>(std::lround(0.1 * n));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool ground = y == 0 || y == height - 1 || x == 0 || x == width - 1;
            const bool trace = x >= x0 && x < x1 && y <= base && y > base - rows;
            if (ground)
                put(x, y, 0, 255, 0);
            else if (trace)
                put(x, y, 255, 0, 0);
            else
                put(x, y, 0, 255, 128);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u16 = [f](unsigned v) { std::fputc(v & 0xFF, f), std::fputc((v >> 8) & 0xFF, f); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    std::fputs("BM", f);
    u32(54 + static_cast<unsigned>(img.size()));
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<unsigned>(width));
    u32(static_cast<unsigned>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<unsigned>(img.size()));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::fwrite(img.data(), 1, img.size(), f);
    return std::fclose(f) == 0;
}

// Runs atlc on the bitmap (argv vector, no shell) and returns the Zo it prints, or NaN.
double RunAtlc(const std::string& bitmap)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return NAN;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<std::string> args = {"atlc", "-s", "-S", "-c", "1e-6", "-d", "00ff80=4.0", bitmap};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "atlc", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    if (rc != 0) return NAN;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = out.find("Zo=");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + 3, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    bool atlc = true;
    int grid = 160;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-atlc") == 0) atlc = false;
        if (std::strcmp(argv[i], "--atlc-grid") == 0 && i + 1 < argc) grid = std::atoi(argv[++i]);
    }

    double worst = 0.0;
    for (const Structure& s : DefaultStructures()) {
        int nodes = 0;
        const double ms = MedianSolveMs(s.kind, s.record, 7, &nodes);
        std::printf("BENCH trelvik_solve_%s_ms %.3f ms\n", s.name, ms);
        std::printf("BENCH trelvik_solve_%s_nodes %d nodes\n", s.name, nodes);
        worst = std::max(worst, ms);
    }
    std::printf("BENCH trelvik_max_default_solve_ms %.3f ms\n", worst);

    // Worst cases: the strip solver with the longest image series (Er 15, embedded pair), and the coplanar solver at its node cap with the costliest kernel (embedded
    // pair, no lower plane, Er 15, a ground a thousand H wide).
    CALC_PARAMS strip = *BuildEmbeddedMicrostrip(1, 0.5, 3, 3, 0.2, 0.3, 15, 2);
    int nodes = 0;
    std::printf("BENCH trelvik_strip_er15_pair_ms %.3f ms\n", MedianSolveMs(SolverKind::Microstrip, strip, 3, &nodes));
    std::printf("BENCH trelvik_strip_er15_pair_nodes %d nodes\n", nodes);
    CALC_PARAMS cap = *BuildEmbeddedCoplanar(1, 0.5, 1, 1, 1000, 1000, 0.2, 0.5, 0.4, 15, false, false, 18);
    std::printf("BENCH trelvik_node_cap_worst_ms %.3f ms\n", MedianSolveMs(SolverKind::Coplanar, cap, 3, &nodes));
    std::printf("BENCH trelvik_node_cap_worst_nodes %d nodes\n", nodes);

    // Input at the edges of the domain: the slowest of them, whether solved or refused (goal: 2 s).
    {
        const auto strip = [](int flags, double H1, double W, double S, double Er) {
            CALC_PARAMS p;
            p.flags = flags;
            p.H = 1.0;
            p.H1 = H1;
            p.W = p.W1 = W;
            p.T = 0.1;
            p.S = S;
            p.Er = Er;
            return p;
        };
        const std::pair<SolverKind, CALC_PARAMS> extremes[] = {
            {SolverKind::Microstrip, strip(CALC_SINGLE, 1.0, 1.0, 100.0, 1e4)},
            {SolverKind::Microstrip, strip(CALC_DIFFERENTIAL, 0.5, 1e30, 1e-30, 15.0)},
            {SolverKind::Microstrip, strip(CALC_DIFFERENTIAL, 0.5, 1e-30, 1e30, 15.0)},
            {SolverKind::Stripline, strip(CALC_DIFFERENTIAL, 0.45, 1e30, 1e30, 1e4)},
            {SolverKind::Broadside, strip(CALC_DIFFERENTIAL, 0.2, 1e30, 0.0, 1e4)},
            // The wide end of the accurate range: the longest image series and the most panels.
            {SolverKind::Microstrip, strip(CALC_SINGLE, 1.0, 1e4, 100.0, 15.0)},
            {SolverKind::Microstrip, strip(CALC_DIFFERENTIAL, 0.5, 1e4, 1.0, 15.0)},
            {SolverKind::Stripline, strip(CALC_DIFFERENTIAL, 0.45, 1e4, 1.0, 4.0)},
        };
        double worst = 0.0;
        for (const auto& [kind, record] : extremes) worst = std::max(worst, MedianSolveMs(kind, record, 1));
        for (const int plane : {0, 1}) {
            CALC_PARAMS p = cap;
            p.bPlane = plane;
            p.W3 = p.W2 = 1e30;
            worst = std::max(worst, MedianSolveMs(SolverKind::Coplanar, p, 1));
        }
        // A flat surface line whose plane grounds are just narrow enough for the full mesh.
        CALC_PARAMS wide = *BuildSurfaceCoplanar(1, 1, 1, 7e4, 7e4, 1e-7, 0.5, 1, 15, true, true, CALC_SINGLE);
        worst = std::max(worst, MedianSolveMs(SolverKind::Coplanar, wide, 1));
        std::printf("BENCH trelvik_extreme_input_worst_ms %.3f ms\n", worst);
    }

    // Against atlc on the offset stripline.
    CALC_PARAMS ours = OffsetStriplineRecord();
    const double ourMs = MedianSolveMs(SolverKind::Stripline, ours, 21);
    RunSolver(SolverKind::Stripline, ours);
    const double ourErr = 100.0 * std::fabs(ours.Zo - kOffsetReference) / kOffsetReference;
    std::printf("BENCH trelvik_offset_stripline_ms %.3f ms\n", ourMs);
    std::printf("BENCH trelvik_offset_stripline_error_pct %.3f %%\n", ourErr);
    if (!atlc) return 0;
    char dir[] = "/tmp/trelvik_bench_XXXXXX";
    if (!mkdtemp(dir)) return 0;
    const std::string bitmap = std::string(dir) + "/offset_stripline.bmp";
    if (!WriteOffsetBitmap(bitmap, grid)) return 0;
    const auto t0 = Clock::now();
    const double zAtlc = RunAtlc(bitmap);
    const double atlcMs = Ms(Clock::now() - t0);
    if (std::isnan(zAtlc)) {
        std::printf("# atlc not installed or failed: no comparison\n");
    } else {
        const double atlcErr = 100.0 * std::fabs(zAtlc - kOffsetReference) / kOffsetReference;
        std::printf("BENCH trelvik_atlc_ms %.1f ms\n", atlcMs);
        std::printf("BENCH trelvik_atlc_grid %d px\n", grid);
        std::printf("BENCH trelvik_atlc_error_pct %.3f %%\n", atlcErr);
        std::printf("BENCH trelvik_atlc_speedup %.0f x\n", atlcMs / ourMs);
        std::printf("# ours is %s accurate than atlc here\n", ourErr <= atlcErr ? "equally or more" : "LESS");
    }
    std::string cleanup = std::string(dir);
    unlink(bitmap.c_str());
    rmdir(cleanup.c_str());
    return 0;
}
