// Builds and solves one boundary-element system, spreading the matrix fill (the expensive part:
// every matrix element costs a Gauss sum of Green's function values) over the machine's cores. Rows
// are independent, so the result does not depend on how they are shared out.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "trelvik/solvers/bem_fill.h"

namespace trelvik::bem {

// Solves the system of n nodes; `rhs` holds the nodal potentials on entry (0-based: rhs[i - 1] for
// node i) and the nodal charges on return. Returns false when cancelled. Throws std::bad_alloc when
// the matrix cannot be allocated.
template <class Kernel>
bool SolveSystem(int n, const Mesh& mesh, const std::vector<ElementSet>& sets, const std::vector<char>& iface,
                 const Kernel& kernel, const GaussRule& gauss, std::vector<double>& rhs, double tinyPivot,
                 SolveControl* control, int progressBase, int progressSpan)
{
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    const int fillSpan = progressSpan * 9 / 10;

    // Systems of the strip solver's size fill in milliseconds; on a busy machine extra threads cost
    // more than they save there. Only the large coplanar meshes are shared out, over as many threads as
    // the caller allows (this one included), and no more than the machine has cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned allowed = control ? control->FillThreads() : SolveControl::kDefaultFillThreads;
    const int parts = n <= 160 ? 1 : static_cast<int>(std::min(cores, allowed));
    bool ok = true;
    if (parts == 1) {
        ok = FillRows(a, n, mesh, sets, iface, kernel, gauss, 0, n, control, progressBase, fillSpan);
    } else {
        std::vector<char> done(static_cast<std::size_t>(parts), 0);
        std::vector<std::thread> workers;
        auto bounds = [&](int p) { return static_cast<int>(static_cast<long long>(n) * p / parts); };
        for (int p = 1; p < parts; ++p) {
            try {
                workers.emplace_back([&, p] {
                    done[static_cast<std::size_t>(p)] = FillRows(a, n, mesh, sets, iface, kernel, gauss, bounds(p),
                                                                 bounds(p + 1), control, progressBase, 0);
                });
            } catch (const std::system_error&) {
                // No thread to spare: this thread fills the part itself.
                done[static_cast<std::size_t>(p)] = FillRows(a, n, mesh, sets, iface, kernel, gauss, bounds(p),
                                                             bounds(p + 1), control, progressBase, 0);
            }
        }
        // This thread's rows report progress for the whole fill: the parts are of equal size.
        done[0] = FillRows(a, n, mesh, sets, iface, kernel, gauss, 0, bounds(1), control, progressBase, fillSpan);
        for (auto& w : workers) w.join();
        ok = std::all_of(done.begin(), done.end(), [](char d) { return d != 0; });
    }
    if (!ok || (control && control->IsCancelled())) return false;
    LuSolve(a, rhs, n, tinyPivot);
    if (control) control->SetProgress(progressBase + progressSpan);
    return true;
}

}  // namespace trelvik::bem
