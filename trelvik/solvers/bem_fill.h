// Assembly of the boundary-element system. Every element carries a charge density that varies
// linearly between its end nodes; row i of the matrix is the potential at node i produced by unit
// nodal charges, integrated with Gauss-Legendre quadrature. When node i is an end of the element the
// logarithmic singularity ln r^2 is integrated in closed form instead:
//   integral over [0, L] of ln(s^2) * (1 - s/L) ds = L (ln L - 1.5)   (shape function of node i)
//   integral over [0, L] of ln(s^2) * s/L ds       = L (ln L - 0.5)   (the other end's)
#pragma once

#include <cmath>
#include <vector>

#include "trelvik/solvers/boundary.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik::bem {

enum class Mirror { None, Odd, Even };

// The elements of one conductor and how its mirror image at x = 0 takes part.
struct ElementSet {
    NodeRange range;
    Mirror mirror = Mirror::None;
};

struct GaussRule {
    const double* t;
    const double* w;
    int count;
};

// A kernel provides
//   double Full(x, y, xs, ys) const             g for a source at (xs, ys) seen at (x, y)
//   double Smooth(x, y, xs, ys, iface) const    g without logSign * ln r^2 and, when iface is set, without
//                                               rsCoef * ln rs^2 (the surface image, which coincides
//                                               with the source when the observer is on the surface)
//   double logSign, rsCoef                      g = logSign * ln r^2 + rsCoef * ln rs^2 + smooth part
//
// Fills rows [rowBegin, rowEnd) (0-based) of the n x n matrix `a`. `iface[i]` marks node i (1-based)
// as lying on the dielectric surface. Returns false when cancelled. Progress is published only when
// progressSpan is positive, so parallel fills can share one control.
template <class Kernel>
bool FillRows(std::vector<double>& a, int n, const Mesh& mesh, const std::vector<ElementSet>& sets,
              const std::vector<char>& iface, const Kernel& kernel, const GaussRule& gauss, int rowBegin,
              int rowEnd, SolveControl* control, int progressBase, int progressSpan)
{
    const auto N = static_cast<std::size_t>(n);
    for (int row = rowBegin; row < rowEnd; ++row) {
        if (control) {
            if (control->IsCancelled()) return false;
            if (progressSpan > 0)
                control->SetProgress(progressBase + progressSpan * (row - rowBegin) / (rowEnd - rowBegin));
        }
        const int i = row + 1;
        const double x = mesh.X[i];
        const double y = mesh.Y[i];
        const bool onSurface = iface[i] != 0;
        double* out = &a[static_cast<std::size_t>(row) * N];

        for (const ElementSet& set : sets) {
            const NodeRange& r = set.range;
            const int lastStart = r.closed ? r.last : r.last - 1;
            const double mirrorSign = set.mirror == Mirror::Odd ? -1.0 : 1.0;
            for (int ja = r.first; ja <= lastStart; ++ja) {
                const int jb = r.Next(ja);
                const double xa = mesh.X[ja], ya = mesh.Y[ja];
                const double xb = mesh.X[jb], yb = mesh.Y[jb];
                const double hx = (xb - xa) / 2.0, hy = (yb - ya) / 2.0;
                const double xm = (xa + xb) / 2.0, ym = (ya + yb) / 2.0;
                const double L = std::hypot(xb - xa, yb - ya);
                if (L == 0.0) continue;  // a degenerate face carries no charge
                const double h = L / 2.0;
                const bool singular = (i == ja || i == jb);

                double ia = 0.0, ib = 0.0;
                for (int k = 0; k < gauss.count; ++k) {
                    const double tk = gauss.t[k];
                    const double px = xm + hx * tk, py = ym + hy * tk;
                    double g = singular ? kernel.Smooth(x, y, px, py, onSurface) : kernel.Full(x, y, px, py);
                    if (set.mirror != Mirror::None) g += mirrorSign * kernel.Full(x, y, -px, py);
                    const double wg = gauss.w[k] * g;
                    ia += wg * (1.0 - tk) / 2.0;
                    ib += wg * (1.0 + tk) / 2.0;
                }
                ia *= h;
                ib *= h;
                if (singular) {
                    const double factor = kernel.logSign + (onSurface ? kernel.rsCoef : 0.0);
                    const double lnL = std::log(L);
                    const double own = factor * L * (lnL - 1.5);
                    const double other = factor * L * (lnL - 0.5);
                    if (i == ja) {
                        ia += own;
                        ib += other;
                    } else {
                        ia += other;
                        ib += own;
                    }
                }
                out[ja - 1] += ia;
                out[jb - 1] += ib;
            }
        }
    }
    return true;
}

}  // namespace trelvik::bem
