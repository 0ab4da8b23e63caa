#include "trelvik/solvers/strip_solver.h"

#include <cmath>
#include <new>
#include <vector>

#include "trelvik/solvers/bem_system.h"
#include "trelvik/solvers/solver_common.h"

namespace trelvik {
namespace {

using bem::ElementSet;
using bem::Mesh;
using bem::Mirror;
using bem::NodeRange;
using bem::TraceOutline;

// Trace description bits added by SolveMicrostrip.
constexpr int kOnSurface = 8;   // a face of the trace lies on the dielectric surface
constexpr int kInside = 16;     // the trace base lies inside the dielectric

constexpr double kFlatLimit = 1e-9;  // thinner traces are open strips
constexpr double kTinyPivot = 1e-30;
constexpr double kImageWeightLimit = 1e-6;  // the image series stops below this weight

// 10-point Gauss-Legendre rule with ten-digit nodes and weights: stored results were computed with
// exactly these digits.
constexpr double kGaussT[10] = {0.1488743389,  0.4333953941,  0.6794095682,  0.8650633666,  0.9739065285,
                                -0.1488743389, -0.4333953941, -0.6794095682, -0.8650633666, -0.9739065285};
constexpr double kGaussW[10] = {0.2955242247, 0.2692667193, 0.2190863625, 0.1494513491, 0.0666713443,
                                0.2955242247, 0.2692667193, 0.2190863625, 0.1494513491, 0.0666713443};
constexpr bem::GaussRule kGauss{kGaussT, kGaussW, 10};

// Ground planes at y = 0 and y = 1 (all lengths in units of H): the image series of a line source
// between two planes summed in closed form. Positive potential convention, g ~ -ln r^2 near the source.
struct PlateKernel {
    double logSign = -1.0;
    double rsCoef = 0.0;

    // ln of (sh^2 + ss^2) / (sh^2 + sd^2), written as ln(1 + (ss^2 - sd^2) / (sh^2 + sd^2)) so that a
    // source many plane spacings away (sh^2 overflowing) gives the vanishing value and not inf / inf.
    double Full(double x, double y, double xs, double ys) const
    {
        const double sh = std::sinh(HALF_PI * (x - xs));
        const double ss = std::sin(HALF_PI * (y + ys));
        const double sd = std::sin(HALF_PI * (y - ys));
        return std::log1p((ss * ss - sd * sd) / (sh * sh + sd * sd));
    }
    double Smooth(double x, double y, double xs, double ys, bool) const
    {
        const double dx = x - xs, yd = y - ys;
        return Full(x, y, xs, ys) + std::log(dx * dx + yd * yd);
    }
};

// One ground plane at y = 0 in air: the source and its image.
struct AirKernel {
    double logSign = 1.0;
    double rsCoef = 0.0;

    double Full(double x, double y, double xs, double ys) const
    {
        const double dx = x - xs, yd = y - ys, ysum = y + ys;
        return std::log(dx * dx + yd * yd) - std::log(dx * dx + ysum * ysum);
    }
    double Smooth(double x, double y, double xs, double ys, bool) const
    {
        const double dx = x - xs, ysum = y + ys;
        return -std::log(dx * dx + ysum * ysum);
    }
};

// Ground plane at y = 0 under a dielectric slab 0 <= y <= 1 with air above: images in the surface and
// the ground plane, weighted by powers of K = (Er - 1)/(Er + 1).
struct SlabKernel {
    double logSign = 1.0;
    double rsCoef = 0.0;  // -K for a source on the surface, +K for one inside
    double K = 0.0;
    int images = 1;
    bool inside = false;

    // The far images of a trace w wide (in H) shift its potential by their weight times about w ln w
    // against a potential of order 1/w: the series of a wide trace runs correspondingly further.
    SlabKernel(double er, bool sourceInside, double w) : inside(sourceInside)
    {
        K = (er - 1.0) / (er + 1.0);
        const double limit = kImageWeightLimit / std::max(1.0, w * w);
        images = std::max(1, bem::RoundHalfDown(std::log(limit) / (2.0 * std::log(K))));
        rsCoef = inside ? K : -K;
    }

    double Series(double dx2, double ysum, double yd) const
    {
        auto sq = [dx2](double a) { return dx2 + a * a; };
        double sum = 0.0;
        double p = 1.0;
        const double K2 = K * K;
        if (!inside) {
            // Sum over m of p_m [K l(ys + 4m - 2) - l(ys + 4m - 4)], p_m = K^(2m - 2).
            for (int m = 1; m <= images; ++m, p *= K2) {
                const double a = ysum + 4.0 * m;
                sum += p * (K * std::log(sq(a - 2.0)) - std::log(sq(a - 4.0)));
            }
            return (1.0 - K2) * sum;
        }
        // Sum over m of p_m [-l(ys+4m-4) + K (l(ys+4m-2) - l(yd+4m-2) - l(yd-4m+2))
        //                    + K^2 (l(yd+4m) + l(yd-4m) - l(ys-4m)) + K^3 l(ys-4m-2)],
        // the logarithms of one power of K taken together (four instead of eleven per image).
        const double K3 = K2 * K;
        for (int m = 1; m <= images; ++m, p *= K2) {
            const double f = 4.0 * m;
            const double t0 = std::log(sq(ysum + f - 4.0));
            const double t1 = std::log(sq(ysum + f - 2.0) / (sq(yd + f - 2.0) * sq(yd - f + 2.0)));
            const double t2 = std::log(sq(yd + f) * sq(yd - f) / sq(ysum - f));
            const double t3 = std::log(sq(ysum - f - 2.0));
            sum += p * (-t0 + K * t1 + K2 * t2 + K3 * t3);
        }
        return sum;
    }

    double Full(double x, double y, double xs, double ys) const
    {
        const double dx = x - xs, yd = y - ys, ysum = y + ys;
        const double dx2 = dx * dx;
        const double rs = ysum - 2.0;
        return std::log(dx2 + yd * yd) + rsCoef * std::log(dx2 + rs * rs) + Series(dx2, ysum, yd);
    }
    double Smooth(double x, double y, double xs, double ys, bool iface) const
    {
        const double dx = x - xs, yd = y - ys, ysum = y + ys;
        const double dx2 = dx * dx;
        const double rs = ysum - 2.0;
        const double image = iface ? 0.0 : rsCoef * std::log(dx2 + rs * rs);
        return image + Series(dx2, ysum, yd);
    }
};

// Node counts of one trace for a step d: width nodes grow with the cube root of the width. A trace
// narrower than the first step would get no width node at all; it keeps kMinWidthNodes.
constexpr int kMinWidthNodes = 16;
int WidthCount(double w, double d) { return std::max(kMinWidthNodes, 2 * bem::RoundHalfDown(2.0 * std::cbrt(w / 2.0 / d))); }
int ThicknessCount(double t, double d) { return 2 * bem::RoundHalfDown(2.0 * std::cbrt(t / 2.0 / d) + 1.0); }

void StripCounts(double w, double t, int& nw, int& nt)
{
    double d = 0.005;
    do {
        nw = WidthCount(w, d);
        nt = ThicknessCount(t, d);
        d *= 2.0;
    } while (2 * (nw + nt) + 2 > kStripMaxNodes);
}

void MarkFaces(std::vector<char>& iface, int from, int to)
{
    for (int i = from; i <= to; ++i) iface[static_cast<std::size_t>(i)] = 1;
}

// An edge-coupled trace's left edge faces its partner across the gap S.
bem::EdgeSteps PairGapSteps(const CALC_PARAMS& p)
{
    if (!(p.flags & CALC_DIFFERENTIAL)) return {};
    return {bem::kGapStepFraction * p.S / p.H, 0.0};
}

TraceOutline SingleTrace(const CALC_PARAMS& p)
{
    TraceOutline tr;
    tr.flags = p.flags;
    tr.t = p.T / p.H;
    tr.wBase = p.W1 / p.H;
    tr.wTop = p.W / p.H;
    tr.y0 = p.H1 / p.H;
    // A pair's trace faces its mirror image across S. A single trace has no partner: it lies centred on
    // x = 0 whatever S holds, so that the result depends on the ratios of the lengths to H alone (a
    // placeholder S of many thousand H would put the trace where the spacing of doubles is coarser than
    // its mesh).
    tr.sx = (p.flags & CALC_DIFFERENTIAL) ? p.S / p.H : -tr.wBase;
    tr.er = p.Er;
    return tr;
}

SolveReport Microstrip(CALC_PARAMS& p, SolveControl* control)
{
    TraceOutline tr = SingleTrace(p);
    double factor = -4.0 * PI * EPS0;
    if (std::fabs(1.0 - p.H1 / p.H) <= 1e-9) {
        tr.flags |= kOnSurface;
    } else {
        tr.flags |= kInside;
        if (std::fabs(1.0 - (p.T + p.H1) / p.H) <= 1e-9) tr.flags |= kOnSurface;
        factor *= p.Er;
    }

    int nw = 0, nt = 0;
    StripCounts(tr.wBase, tr.t, nw, nt);
    const int nodes = tr.t <= kFlatLimit ? nw + 1 : 2 * nw + 2 * nt;
    Mesh mesh;
    mesh.Resize(nodes);
    const NodeRange range = bem::DiscretiseBoundary(tr, nw, nt, 1, kFlatLimit, mesh, PairGapSteps(p));
    const int n = range.last;

    std::vector<char> iface(static_cast<std::size_t>(n) + 2, 0);
    if ((tr.flags & (kOnSurface | kInside)) == kOnSurface) MarkFaces(iface, range.first, range.baseLast);
    if ((tr.flags & (kOnSurface | kInside)) == (kOnSurface | kInside)) MarkFaces(iface, range.topFirst, range.topLast);

    const std::vector<ElementSet> sets{{range, (p.flags & CALC_DIFFERENTIAL) ? Mirror::Odd : Mirror::None}};
    std::vector<double> q(static_cast<std::size_t>(n), 1.0);
    if (!bem::SolveSystem(n, mesh, sets, iface, SlabKernel(p.Er, (tr.flags & kInside) != 0, tr.wBase), kGauss, q, kTinyPivot,
                          control, 0, 600))
        return Cancelled();
    const double qDiel = bem::OutlineCharge(range, mesh, q);

    q.assign(static_cast<std::size_t>(n), 1.0);
    if (!bem::SolveSystem(n, mesh, sets, iface, AirKernel{}, kGauss, q, kTinyPivot, control, 600, 400))
        return Cancelled();
    const double qAir = bem::OutlineCharge(range, mesh, q);

    const double C = qDiel * factor;
    const double C0 = qAir * (-4.0 * PI * EPS0);
    double zo = 1.0 / (C_LIGHT * std::sqrt(C * C0));
    if (p.flags & CALC_DIFFERENTIAL) zo *= 2.0;
    return Finish(p, zo, p.length / (C_LIGHT / std::sqrt(C / C0)) * 1e9, n, true);
}

SolveReport Stripline(CALC_PARAMS& p, SolveControl* control)
{
    const TraceOutline tr = SingleTrace(p);
    int nw = 0, nt = 0;
    StripCounts(tr.wBase, tr.t, nw, nt);
    Mesh mesh;
    mesh.Resize(tr.t <= kFlatLimit ? nw + 1 : 2 * nw + 2 * nt);
    const NodeRange range = bem::DiscretiseBoundary(tr, nw, nt, 1, kFlatLimit, mesh, PairGapSteps(p));
    const int n = range.last;

    const std::vector<char> iface(static_cast<std::size_t>(n) + 2, 0);
    const std::vector<ElementSet> sets{{range, (p.flags & CALC_DIFFERENTIAL) ? Mirror::Odd : Mirror::None}};
    std::vector<double> q(static_cast<std::size_t>(n), 1.0);
    if (!bem::SolveSystem(n, mesh, sets, iface, PlateKernel{}, kGauss, q, kTinyPivot, control, 0, 1000))
        return Cancelled();
    const double Q = bem::OutlineCharge(range, mesh, q);

    double zo = K_COULOMB / (Q * std::sqrt(p.Er) * C_LIGHT);
    if (p.flags & CALC_DIFFERENTIAL) zo *= 2.0;
    return Finish(p, zo, p.length / (C_LIGHT / std::sqrt(p.Er)) * 1e9, n, true);
}

SolveReport Broadside(CALC_PARAMS& p, SolveControl* control)
{
    if (p.flags == CALC_SINGLE) {
        p.Zo = 0.0;
        SolveReport report;
        report.converged = true;
        return report;
    }
    // The traces turn their W1 faces towards the dielectric between them; g is the dielectric above
    // and below the pair. The mirror at x = 0 does not apply: the partner is the second outline.
    const double g = (1.0 - 2.0 * p.T / p.H - p.H1 / p.H) / 2.0;
    TraceOutline upper;
    upper.flags = p.flags;
    upper.t = p.T / p.H;
    upper.wBase = p.W1 / p.H;
    upper.wTop = p.W / p.H;
    upper.y0 = g + p.T / p.H + p.H1 / p.H;
    upper.sx = p.S / p.H;
    upper.er = p.Er;
    TraceOutline lower = upper;
    lower.wBase = p.W / p.H;
    lower.wTop = p.W1 / p.H;
    lower.y0 = g;
    lower.sx = (p.W - p.W1) / (2.0 * p.H);

    int nw1 = 0, nt1 = 0, nw2 = 0, nt2 = 0;
    double d = 0.005;
    do {
        nw1 = WidthCount(upper.wBase, d);
        nt1 = ThicknessCount(upper.t, d);
        nw2 = WidthCount(lower.wBase, d);
        nt2 = ThicknessCount(lower.t, d);
        d *= 2.0;
    } while (2 * (nw1 + nt1 + nw2 + nt2) + 2 > kStripMaxNodes);

    const bool flat = upper.t <= kFlatLimit;
    Mesh mesh;
    mesh.Resize(flat ? nw1 + nw2 + 2 : 2 * (nw1 + nt1 + nw2 + nt2));
    const NodeRange up = bem::DiscretiseBoundary(upper, nw1, nt1, 1, kFlatLimit, mesh);
    const NodeRange low = bem::DiscretiseBoundary(lower, nw2, nt2, up.last + 1, kFlatLimit, mesh);
    const int n = low.last;

    const std::vector<char> iface(static_cast<std::size_t>(n) + 2, 0);
    const std::vector<ElementSet> sets{{up, Mirror::None}, {low, Mirror::None}};
    std::vector<double> q(static_cast<std::size_t>(n), 1.0);
    for (int i = low.first; i <= low.last; ++i) q[static_cast<std::size_t>(i) - 1] = -1.0;
    if (!bem::SolveSystem(n, mesh, sets, iface, PlateKernel{}, kGauss, q, kTinyPivot, control, 0, 1000))
        return Cancelled();
    const double C = (bem::OutlineCharge(up, mesh, q) - bem::OutlineCharge(low, mesh, q)) / 2.0;

    const double zo = 2.0 * K_COULOMB / (std::sqrt(p.Er) * C * C_LIGHT);
    return Finish(p, zo, p.length / (C_LIGHT / std::sqrt(p.Er)) * 1e9, n, true);
}

enum class StripKind { Microstrip, Stripline, Broadside };

// The physical domain of the strip solvers. Outside it a solve would hang (a value that is not
// finite never ends the node-count loop), divide by zero, or return a number for a cross-section
// that cannot exist; such input is refused with a code before any work.
bool ValidStrip(const CALC_PARAMS& p, StripKind kind, SolveReport& report)
{
    const auto refuse = [&](const char* why, int code) {
        report = Refused(why, code);
        return false;
    };
    if (!AllFinite({p.T, p.W1, p.W, p.H, p.H1, p.S, p.Er, p.length}))
        return refuse("a dimension is not a finite number", INPUT_NOT_FINITE);
    if (!(p.H > 0.0)) return refuse("H must be positive", INPUT_BAD_HEIGHT);
    if (!(p.W1 > 0.0) || (kind == StripKind::Broadside && !(p.W > 0.0)))
        return refuse("the trace width must be positive", INPUT_BAD_WIDTH);
    if (p.W < 0.0) return refuse("the trace width must not be negative", INPUT_BAD_WIDTH);
    if (p.T < 0.0) return refuse("the thickness must not be negative", INPUT_BAD_THICKNESS);
    if (!(p.Er >= 1.0)) return refuse("Er must be at least 1", INPUT_BAD_PERMITTIVITY);
    if (kind == StripKind::Microstrip && p.Er > kMaxSeriesPermittivity)
        return refuse("Er must not exceed 15 for a microstrip", INPUT_BAD_PERMITTIVITY);
    const double t = p.T / p.H, h1 = p.H1 / p.H;
    switch (kind) {
    case StripKind::Microstrip:
        // On the surface (H1 = H), or inside with the top face at most flush with the surface.
        if (std::fabs(1.0 - h1) > 1e-9) {
            if (!(h1 > 0.0)) return refuse("the trace lies on the ground plane", INPUT_OUTSIDE_DIELECTRIC);
            if (h1 > 1.0) return refuse("the trace lies above the dielectric", INPUT_OUTSIDE_DIELECTRIC);
            if (t + h1 > 1.0 + 1e-9)
                return refuse("the trace reaches through the dielectric surface", INPUT_OUTSIDE_DIELECTRIC);
        }
        break;
    case StripKind::Stripline:
        if (!(h1 > 0.0) || !(t + h1 < 1.0))
            return refuse("the trace touches a ground plane", INPUT_OUTSIDE_DIELECTRIC);
        break;
    case StripKind::Broadside:
        if (p.flags != CALC_SINGLE) {
            if (!(p.H1 > 0.0)) return refuse("the two traces overlap", INPUT_OVERLAP);
            if (!(2.0 * t + h1 < 1.0)) return refuse("the pair touches a ground plane", INPUT_OUTSIDE_DIELECTRIC);
        }
        break;
    }
    // Ratios to H, not only each value: outside this range the mesh no longer resolves the trace (and
    // near the largest double the node counts would not even be finite).
    const auto widthInRange = [&](double width) {
        return RatioAtLeast(width, p.H, kMinWidthRatio) && RatioAtMost(width, p.H, kMaxWidthRatio);
    };
    if (!widthInRange(p.W1) || (p.W > 0.0 && !widthInRange(p.W)))
        return refuse("the trace width must lie between 0.001 and 10000 times H", INPUT_BEYOND_RESOLUTION);
    if (!RatioAtMost(p.T, p.H, kMaxWidthRatio)) return refuse("the thickness must not exceed 10000 times H", INPUT_BEYOND_RESOLUTION);
    if ((p.flags & CALC_DIFFERENTIAL) && !RatioAtMost(std::fabs(p.S), p.H, kMaxWidthRatio))
        return refuse("the spacing of the pair must not exceed 10000 times H", INPUT_BEYOND_RESOLUTION);
    // An edge-coupled trace and its mirror image at x = 0 must not touch, neither at the base nor
    // at the top face.
    if (kind != StripKind::Broadside && (p.flags & CALC_DIFFERENTIAL) && (!(p.S > 0.0) || !(p.S + p.W1 - p.W > 0.0)))
        return refuse("the traces of the pair overlap", INPUT_OVERLAP);
    if (kind != StripKind::Broadside && (p.flags & CALC_DIFFERENTIAL) && !RatioAtLeast(p.S, p.H, kMinGapRatio))
        return refuse("the separation of the pair (S) must be at least 0.0001 times H", INPUT_BEYOND_RESOLUTION);
    return true;
}

template <class Fn>
SolveReport Guarded(CALC_PARAMS* pParams, SolveControl* control, StripKind kind, Fn solve)
{
    SolveReport report;
    if (!pParams) return Refused("no calculation record");
    if (!ValidStrip(*pParams, kind, report)) return report;
    try {
        return solve(*pParams, control);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

}  // namespace

SolveReport SolveMicrostrip(CALC_PARAMS* pParams, SolveControl* control)
{
    return Guarded(pParams, control, StripKind::Microstrip, Microstrip);
}

SolveReport SolveStripline(CALC_PARAMS* pParams, SolveControl* control)
{
    return Guarded(pParams, control, StripKind::Stripline, Stripline);
}

SolveReport SolveBroadsideStripline(CALC_PARAMS* pParams, SolveControl* control)
{
    return Guarded(pParams, control, StripKind::Broadside, Broadside);
}

}  // namespace trelvik
