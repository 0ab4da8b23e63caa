// Assembly of the boundary-element system. Every element carries a charge density that varies
// linearly between its end nodes; row i of the matrix is the potential at node i produced by unit
// nodal charges, integrated with Gauss-Legendre quadrature. When node i is an end of the element the
// logarithmic singularity ln r^2 is integrated in closed form instead:
//   integral over [0, L] of ln(s^2) * (1 - s/L) ds = L (ln L - 1.5)   (shape function of node i)
//   integral over [0, L] of ln(s^2) * s/L ds       = L (ln L - 0.5)   (the other end's)
#pragma once

#include <algorithm>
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

// Longest panel, in units of H, that one Gauss rule integrates without looking at the observer's
// distance: the images of the ground planes and surfaces lie at least about this far apart.
inline constexpr double kPanelScale = 0.5;

// Elements no longer than this (in H) next to an observer are not split further: below it no gap of the
// meshes is resolved.
inline constexpr double kNearPanelScale = 1e-6;

// Where a sub-panel stops being halved: the observer and, for a mirrored set, its mirror image at x = 0.
// On the observer's own element the smooth part of the kernel varies on the scale of its distance
// from the observer's images, so the same grading serves there too.
struct PanelObservers {
    double x, y;
    bool mirror;
};

// Calls panel(u0, u1) for sub-panels of the parameter range [u0, u1] of an element (midpoint (xm, ym),
// half-vector (hx, hy), half-length h), each no longer than kPanelScale or than its distance from the
// observers.
template <class Panel>
void SplitPanels(double u0, double u1, double h, double xm, double ym, double hx, double hy,
                 const PanelObservers& obs, double scale, int depth, Panel& panel)
{
    const double len = (u1 - u0) * h;
    const double ax = xm + hx * u0, ay = ym + hy * u0;
    const double dx = hx * (u1 - u0), dy = hy * (u1 - u0);
    const double d2 = dx * dx + dy * dy;
    auto distance = [&](double ox, double oy) {
        const double px = ax - ox, py = ay - oy;
        const double s = d2 > 0.0 ? std::clamp(-(px * dx + py * dy) / d2, 0.0, 1.0) : 0.0;
        return std::hypot(px + s * dx, py + s * dy);
    };
    double dist = distance(obs.x, obs.y);
    if (obs.mirror) dist = std::min(dist, distance(-obs.x, obs.y));
    // A length or distance that is not a number ends the splitting at once (the panel's value is then not
    // a number either, and the solve reports it): halving never makes it comparable, and 2^40 panels of
    // one element would hold the solve far past any time a caller waits.
    if (!(len > std::max(scale, dist)) || depth >= 40) {
        panel(u0, u1);
        return;
    }
    const double um = (u0 + u1) / 2.0;
    SplitPanels(u0, um, h, xm, ym, hx, hy, obs, scale, depth + 1, panel);
    SplitPanels(um, u1, h, xm, ym, hx, hy, obs, scale, depth + 1, panel);
}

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

                // An element much longer than its distance from the observer (or than the scale on
                // which the images vary) is integrated over sub-panels, halved towards the observer.
                double ia = 0.0, ib = 0.0;
                auto panel = [&](double u0, double u1) {
                    const double hu = (u1 - u0) / 2.0, um = (u0 + u1) / 2.0;
                    for (int k = 0; k < gauss.count; ++k) {
                        const double u = um + hu * gauss.t[k];
                        const double px = xm + hx * u, py = ym + hy * u;
                        double g = singular ? kernel.Smooth(x, y, px, py, onSurface) : kernel.Full(x, y, px, py);
                        if (set.mirror != Mirror::None) g += mirrorSign * kernel.Full(x, y, -px, py);
                        const double wg = gauss.w[k] * hu * g;
                        ia += wg * (1.0 - u) / 2.0;
                        ib += wg * (1.0 + u) / 2.0;
                    }
                };
                // The observer's own element is split only for the images (its singular part is exact);
                // any other element as soon as it is longer than its distance from the observer, where
                // the logarithm varies too fast for one Gauss rule (next to a narrow gap).
                const PanelObservers obs{x, y, set.mirror != Mirror::None};
                SplitPanels(-1.0, 1.0, h, xm, ym, hx, hy, obs, singular ? kPanelScale : kNearPanelScale, 0, panel);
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
