#include "trelvik/solvers/coplanar_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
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

constexpr double kFlatLimit = 1e-6;
constexpr double kTinyPivot = 1e-20;
constexpr double kImageWeightLimit = 1e-6;

// 4-point Gauss-Legendre rule, eight digits as the stored results were computed with.
constexpr double kGaussT[4] = {0.86113631, 0.33998104, -0.86113631, -0.33998104};
constexpr double kGaussW[4] = {0.34785485, 0.65214515, 0.34785485, 0.65214515};
constexpr bem::GaussRule kGauss{kGaussT, kGaussW, 4};

// Covered structure: planes at y = 0 and y = 1, g ~ +ln r^2 near the source.
struct CoveredKernel {
    double logSign = 1.0;
    double rsCoef = 0.0;

    // -ln of (sh^2 + ss^2) / (sh^2 + sd^2), as ln(1 + ...) so that a source many plane spacings away
    // (sh^2 overflowing) gives the vanishing value and not inf / inf.
    double Full(double x, double y, double xs, double ys) const
    {
        const double sh = std::sinh(HALF_PI * (x - xs));
        const double ss = std::sin(HALF_PI * (y + ys));
        const double sd = std::sin(HALF_PI * (y - ys));
        return -std::log1p((ss * ss - sd * sd) / (sh * sh + sd * sd));
    }
    double Smooth(double x, double y, double xs, double ys, bool) const
    {
        const double dx = x - xs, yd = y - ys;
        return Full(x, y, xs, ys) - std::log(dx * dx + yd * yd);
    }
};

// Open top in air: the source and, with a lower ground plane, its image in it.
struct OpenAirKernel {
    double logSign = 1.0;
    double rsCoef = 0.0;
    bool lowerGround = true;

    double Full(double x, double y, double xs, double ys) const
    {
        const double dx = x - xs, yd = y - ys;
        return std::log(dx * dx + yd * yd) + Smooth(x, y, xs, ys, false);
    }
    double Smooth(double x, double y, double xs, double ys, bool) const
    {
        if (!lowerGround) return 0.0;
        const double dx = x - xs, ysum = y + ys;
        return -std::log(dx * dx + ysum * ysum);
    }
};

// Open top with the dielectric slab 0 <= y <= 1; K' = (Er - 1)/(Er + 1), negated for a trace inside.
// Without a lower ground plane the slab's images come in pairs, so their weights fall with K'^4.
struct OpenSlabKernel {
    double logSign = 1.0;
    double rsCoef = 0.0;
    double K = 0.0;
    double q = 0.0;
    int images = 1;
    bool inside = false;
    bool lowerGround = true;

    OpenSlabKernel(double er, bool traceInside, bool withLowerGround) : inside(traceInside), lowerGround(withLowerGround)
    {
        K = (er - 1.0) / (er + 1.0);
        if (inside) K = -K;
        // An image count of 0 (K' below 1e-6) would drop the ground-plane image that K' = 0 keeps.
        images = K == 0.0 ? 1
                          : std::max(1, static_cast<int>(std::floor(std::log(kImageWeightLimit) /
                                                                        (2.0 * std::log(std::fabs(K))) + 0.5)));
        q = lowerGround ? K * K : K * K * K * K;
        rsCoef = -K;
    }

    double Series(double dx2, double ys, double yd) const
    {
        auto l = [dx2](double a) { return std::log(dx2 + a * a); };
        auto sq = [dx2](double a) { return dx2 + a * a; };
        const double K2 = K * K;
        double sum = 0.0;
        double p = 1.0;
        if (!inside) {
            if (lowerGround) {
                for (int m = 1; m <= images; ++m, p *= q) {
                    const double f = 4.0 * m;
                    sum += p * (K * l(ys + f - 2.0) - l(ys + f - 4.0));
                }
                return (1.0 - K2) * sum;
            }
            for (int m = 1; m <= images; ++m, p *= q) {
                const double f = 4.0 * m;
                sum += p * (l(ys + f - 4.0) + K2 * l(ys + f - 2.0));
            }
            return (1.0 - K2) * K * sum;
        }
        const double K3 = K2 * K;
        if (lowerGround) {
            // -A - K'B + K'^2 C - K'^3 D, each image's logarithms of one power of K' taken together.
            for (int m = 1; m <= images; ++m, p *= q) {
                const double f = 4.0 * m;
                const double a = l(ys + f - 4.0);
                const double b = std::log(sq(ys + f - 2.0) / (sq(yd + f - 2.0) * sq(yd - f + 2.0)));
                const double c = std::log(sq(yd + f) * sq(yd - f) / sq(ys - f));
                const double d = l(ys - f - 2.0);
                sum += p * (-a - K * b + K2 * c - K3 * d);
            }
            return sum;
        }
        // -K'A + K'^2 E - K'^3 B' + K'^4 C' - K'^5 D.
        const double K4 = K2 * K2, K5 = K4 * K;
        for (int m = 1; m <= images; ++m, p *= q) {
            const double f = 4.0 * m;
            const double a = l(ys + f - 4.0);
            const double e = std::log(sq(yd + f - 2.0) * sq(yd - f + 2.0));
            const double b = std::log(sq(ys - f) * sq(ys + f - 2.0));
            const double c = std::log(sq(yd - f) * sq(yd + f));
            const double d = l(ys - f - 2.0);
            sum += p * (-K * a + K2 * e - K3 * b + K4 * c - K5 * d);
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
        return (iface ? 0.0 : rsCoef * std::log(dx2 + rs * rs)) + Series(dx2, ysum, yd);
    }
};

// A wide ground plane beside the gap: its base face is graded finely next to the gap only, its far
// end rises in ns equal steps, its top face repeats the base scaled by w2/w3 about the far end, and
// its inner side is graded towards both corners like a trace side.
NodeRange DiscretisePlaneGround(double xg, double w3, double w2, double y0, double t, bool flat, int ng, int nt, int ns,
                                int first, double gapStep, Mesh& mesh)
{
    const double farX = xg + w3;
    // Distances of the base nodes from the gap, the far corner last.
    std::vector<double> d(static_cast<std::size_t>(ng) + 1);
    for (int i = 1; i <= ng; ++i) {
        const double f = static_cast<double>(i - 1) / ng;
        d[static_cast<std::size_t>(i) - 1] = w3 * f * f * f;
    }
    d[static_cast<std::size_t>(ng)] = w3;
    bem::RefineTowardsEdge(d, gapStep, bem::kGapGrowth);
    ng = static_cast<int>(d.size()) - 1;
    mesh.Reserve(first + 2 * ng + nt + ns + 1);
    auto& X = mesh.X;
    auto& Y = mesh.Y;
    for (int i = 1; i <= ng; ++i) {
        X[first + i - 1] = xg + d[static_cast<std::size_t>(i) - 1];
        Y[first + i - 1] = y0;
    }
    NodeRange r;
    r.first = first;
    r.baseLast = first + ng;
    X[r.baseLast] = farX;
    Y[r.baseLast] = y0;
    if (flat) {
        r.last = r.topLast = r.baseLast;
        r.topFirst = first;
        return r;
    }
    for (int s = 1; s <= ns; ++s) {
        X[r.baseLast + s] = farX;
        Y[r.baseLast + s] = y0 + t * s / ns;
    }
    r.topFirst = r.baseLast + ns;
    for (int j = 1; j <= ng; ++j) {
        const double xb = X[first + ng - j];
        X[r.topFirst + j] = farX - (farX - xb) * w2 / w3;
        Y[r.topFirst + j] = y0 + t;
    }
    r.topLast = r.topFirst + ng;

    // Heights of a trace side from the base (index 0) to the top corner (index nt).
    const int u = nt / 2;
    const double ym = y0 + t / 2.0;
    std::vector<double> side(static_cast<std::size_t>(nt) + 1);
    for (int k = 0; k < u; ++k) {
        const double f = static_cast<double>(k) / u;
        side[static_cast<std::size_t>(k)] = ym - (t / 2.0) * (1.0 - f * f * f);
        const double g = 1.0 - f;
        side[static_cast<std::size_t>(u + k)] = ym + (t / 2.0) * (1.0 - g * g * g);
    }
    side[static_cast<std::size_t>(nt)] = y0 + t;
    const double slope = (w3 - w2) / t;
    for (int j = 1; j < nt; ++j) {
        const double y = side[static_cast<std::size_t>(nt - j)];
        X[r.topLast + j] = xg + (y - y0) * slope;
        Y[r.topLast + j] = y;
    }
    r.last = r.topLast + nt - 1;
    r.closed = true;
    return r;
}

// Count formulas take doubles so that absurd widths cannot overflow an int before the cap applies.
int EvenCount(double x) { return 2 * static_cast<int>(std::min(std::floor(x), 1e7)); }

// Nodes per unit of H that the cube-root counts start from; PlanCoplanarMesh halves it until the cap.
constexpr double kFullDensity = 50.0;

CoplanarMesh CountNodes(const CALC_PARAMS& p, double density)
{
    const double w1 = p.W1 / p.H, w3 = p.W3 / p.H, t = p.T / p.H;
    const bool thick = t > kFlatLimit;
    CoplanarMesh m;
    m.nw = std::max(16, EvenCount(2.0 * std::cbrt(density * w1) + 0.5));
    if (p.bPlane)
        m.ng = std::max(16, EvenCount(std::cbrt(2.0 * density * w3) + 0.5));
    else
        m.ng = EvenCount(2.0 * std::cbrt(density * w3) + 0.5);
    if (!thick) {
        m.nodes = m.nw + m.ng + 2;
        return m;
    }
    m.nt = EvenCount(2.0 * std::cbrt(density * t) + 1.5);
    if (!p.bPlane) {
        m.nodes = 2 * (m.nw + 2 * m.nt + m.ng);
        return m;
    }
    const double lastStep = w3 * (1.0 - std::pow(1.0 - 1.0 / m.ng, 3.0));
    m.ns = static_cast<int>(std::min(std::floor(t / lastStep + 1.0), 1e7));
    m.nodes = 2 * (m.nw + m.nt + m.ng) + m.nt + m.ns;
    return m;
}

// Why a cross-section needs more nodes than the full mesh holds, naming the widest ground (W3 / H) that
// the mesh resolves with the other dimensions as given.
std::string ResolutionLimit(const CALC_PARAMS& p)
{
    const auto fits = [&](double w3) {
        CALC_PARAMS q = p;
        q.W3 = w3 * p.H;
        return CountNodes(q, kFullDensity).nodes <= kCoplanarMaxNodes;
    };
    std::string why = "the cross-section needs more than " + std::to_string(kCoplanarMaxNodes) +
                      " boundary nodes, the most the solver resolves accurately: ";
    // Halve the ground until it fits (a plane ground's far end needs more nodes again when the ground
    // gets very narrow, so the count is not monotone), then close in on the edge.
    double hi = p.W3 / p.H, lo = hi / 2.0;
    while (lo > 1e-3 && !fits(lo)) {
        hi = lo;
        lo /= 2.0;
    }
    if (!fits(lo)) return why + "the trace is too wide or too thick against H";
    for (int i = 0; i < 20; ++i) {
        const double mid = std::sqrt(lo * hi);
        (fits(mid) ? lo : hi) = mid;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.4g", lo);
    return why + "with these dimensions the ground (W3) may be at most " + limit + " times H";
}

SolveReport Coplanar(CALC_PARAMS& p, SolveControl* control)
{
    const CoplanarPlacement place = ClassifyCoplanar(p);
    if (place.code != COPLANAR_SOLVED) {
        SolveReport r;
        r.status = SolveStatus::ImpossibleGeometry;
        r.code = place.code;
        r.text = "the trace does not fit the dielectric and planes";
        return r;
    }
    const CoplanarMesh plan = PlanCoplanarMesh(p);
    if (plan.coarsened || plan.nodes > kCoplanarMaxNodes) return Refused(ResolutionLimit(p), INPUT_BEYOND_RESOLUTION);
    const bool differential = (p.flags & CALC_DIFFERENTIAL) != 0;
    const double t = p.T / p.H, h1 = p.H1 / p.H, w1 = p.W1 / p.H;
    const double w3 = p.W3 / p.H, w2 = p.W2 / p.H;
    const bool flat = !(t > kFlatLimit);

    // The model holds the trace (the right-hand one of a pair) and the right-hand ground; the other
    // conductors are mirror images at x = 0.
    const double left = differential ? p.S / (2.0 * p.H) : -w1 / 2.0;
    const double xg = differential ? p.S / (2.0 * p.H) + w1 + p.Sc / p.H : w1 / 2.0 + p.Sc / p.H;

    Mesh mesh;
    mesh.Resize(plan.nodes + 2);
    TraceOutline trace;
    trace.flags = p.flags;
    trace.t = t;
    trace.wBase = w1;
    trace.wTop = p.W / p.H;
    trace.y0 = h1;
    trace.sx = 2.0 * left;
    trace.er = p.Er;
    // The edges facing a gap are refined to a fraction of it: the trace's towards its ground, and
    // towards its partner (a pair) or the mirrored ground (a single trace); the ground's towards the trace.
    const double gapStep = bem::kGapStepFraction * p.Sc / p.H;
    const bem::EdgeSteps traceSteps{differential ? bem::kGapStepFraction * p.S / p.H : gapStep, gapStep};
    const NodeRange tr = bem::DiscretiseBoundary(trace, plan.nw, plan.nt, 1, kFlatLimit, mesh, traceSteps);
    NodeRange gr;
    if (p.bPlane) {
        gr = DiscretisePlaneGround(xg, w3, w2, h1, t, flat, plan.ng, plan.nt, plan.ns, tr.last + 1, gapStep, mesh);
    } else {
        TraceOutline ground = trace;
        ground.wBase = w3;
        ground.wTop = w2;
        ground.sx = 2.0 * xg;
        gr = bem::DiscretiseBoundary(ground, plan.ng, plan.nt, tr.last + 1, kFlatLimit, mesh, {gapStep, 0.0});
    }
    const int n = gr.last;

    std::vector<char> iface(static_cast<std::size_t>(n) + 2, 0);
    if (place.openTop) {
        for (const NodeRange& r : {tr, gr}) {
            const int from = place.inside ? (place.topAtSurface ? r.topFirst : 1) : r.first;
            const int to = place.inside ? (place.topAtSurface ? r.topLast : 0) : r.baseLast;
            for (int i = from; i <= to; ++i) iface[static_cast<std::size_t>(i)] = 1;
        }
    }
    const std::vector<ElementSet> sets{{tr, differential ? Mirror::Odd : Mirror::None},
                                       {gr, differential ? Mirror::Odd : Mirror::Even}};
    auto potentials = [&] {
        std::vector<double> rhs(static_cast<std::size_t>(n), 0.0);
        for (int i = tr.first; i <= tr.last; ++i) rhs[static_cast<std::size_t>(i) - 1] = 1.0;
        return rhs;
    };

    const double kc = place.inside ? K_COULOMB / p.Er : K_COULOMB;
    double C = 0.0, C0 = 0.0;
    if (place.openTop) {
        const bool lowerGround = p.bLowerGround != 0;
        std::vector<double> q = potentials();
        if (!bem::SolveSystem(n, mesh, sets, iface, OpenSlabKernel(p.Er, place.inside, lowerGround), kGauss, q,
                              kTinyPivot, control, 0, 700))
            return Cancelled();
        C = -bem::OutlineCharge(tr, mesh, q) / kc;
        q = potentials();
        OpenAirKernel air;
        air.lowerGround = lowerGround;
        if (!bem::SolveSystem(n, mesh, sets, iface, air, kGauss, q, kTinyPivot, control, 700, 300))
            return Cancelled();
        C0 = -bem::OutlineCharge(tr, mesh, q) / K_COULOMB;
    } else {
        std::vector<double> q = potentials();
        if (!bem::SolveSystem(n, mesh, sets, iface, CoveredKernel{}, kGauss, q, kTinyPivot, control, 0, 1000))
            return Cancelled();
        C = -bem::OutlineCharge(tr, mesh, q) / kc;
        C0 = C / p.Er;
    }
    double zo = 1.0 / (C_LIGHT * std::sqrt(C * C0));
    if (differential) zo *= 2.0;
    return Finish(p, zo, p.length / (C_LIGHT / std::sqrt(C / C0)) * 1e9, n, true);
}

}  // namespace

const char* CoplanarOverlap(const CALC_PARAMS& p)
{
    // Base faces: the gap to the ground, and for a pair the gap to the mirrored partner.
    if (!(p.Sc > 0.0)) return "the trace and its ground overlap";
    const bool differential = (p.flags & CALC_DIFFERENTIAL) != 0;
    if (differential && !(p.S > 0.0)) return "the traces of the pair overlap";
    if (!(p.T / p.H > kFlatLimit)) return nullptr;
    // Top faces of thick conductors: the trace's is centred over its base; an explicit ground's too,
    // a plane ground's inner side leans by W3 - W2 over the thickness.
    const double centre = differential ? p.S / 2.0 + p.W1 / 2.0 : 0.0;
    const double groundBase = centre + p.W1 / 2.0 + p.Sc;
    const double groundTop = groundBase + (p.bPlane ? p.W3 - p.W2 : (p.W3 - p.W2) / 2.0);
    if (!(centre + p.W / 2.0 < groundTop)) return "the trace and its ground overlap";
    if (differential && !(centre - p.W / 2.0 > 0.0)) return "the traces of the pair overlap";
    return nullptr;
}

CoplanarPlacement ClassifyCoplanar(const CALC_PARAMS& p)
{
    CoplanarPlacement c;
    const double t = p.T / p.H, h1 = p.H1 / p.H;
    c.openTop = (p.flags & (CALC_COPLANAR_SURFACE | CALC_COPLANAR_BURIED)) != 0;
    const bool lowerPlane = !c.openTop || p.bLowerGround != 0;
    // A trace resting on a ground plane is shorted to it: there is no line to solve.
    if (lowerPlane && h1 <= kFlatLimit) {
        c.code = COPLANAR_ON_LOWER_PLANE;
        return c;
    }
    if (!c.openTop) {
        if (t + h1 >= 1.0)
            c.code = COPLANAR_TOUCHES_COVER;
        else
            c.inside = true;
        return c;
    }
    // A flat trace is placed by the same rule as a thick one of no thickness: inside below the
    // surface, on it at the surface, refused above it.
    const double e = (t > kFlatLimit ? t : 0.0) + h1 - 1.0;
    if (e <= 0.0) {
        c.inside = true;
        c.topAtSurface = std::fabs(e) <= kFlatLimit;
    } else if (h1 < 1.0) {
        c.code = COPLANAR_THROUGH_SURFACE;
    } else if (h1 > 1.0) {
        c.code = COPLANAR_ABOVE_SURFACE;
    }
    return c;
}

CoplanarMesh PlanCoplanarMesh(const CALC_PARAMS& p)
{
    double density = kFullDensity;
    CoplanarMesh m = CountNodes(p, density);
    // Each halving shrinks the counts by the cube root of 2; a ground of 1e30 H needs about 150.
    for (int pass = 0; pass < 1000 && m.nodes > kCoplanarMaxNodes; ++pass) {
        density /= 2.0;
        m = CountNodes(p, density);
        m.coarsened = true;
    }
    if (m.nodes > kCoplanarMaxNodes && m.ns > 1) {
        // Only a plane ground far thinner than the trace is thick can still be over: its far end
        // takes what is left.
        m.nodes -= m.ns;
        m.ns = std::max(1, kCoplanarMaxNodes - m.nodes);
        m.nodes += m.ns;
        m.coarsened = true;
    }
    return m;
}

SolveReport SolveCoplanar(CALC_PARAMS* pParams, SolveControl* control)
{
    if (!pParams) return Refused("no calculation record");
    CALC_PARAMS& p = *pParams;
    if (!AllFinite({p.T, p.W1, p.W, p.H, p.H1, p.S, p.Sc, p.Er, p.length, p.W3, p.W2}))
        return Refused("a dimension is not a finite number", INPUT_NOT_FINITE);
    if (!(p.H > 0.0)) return Refused("H must be positive", INPUT_BAD_HEIGHT);
    if (!(p.W1 > 0.0) || !(p.W3 > 0.0)) return Refused("the trace and ground widths must be positive", INPUT_BAD_WIDTH);
    if (p.W < 0.0 || p.W2 < 0.0) return Refused("a width must not be negative", INPUT_BAD_WIDTH);
    if (p.T < 0.0) return Refused("the thickness must not be negative", INPUT_BAD_THICKNESS);
    if (p.H1 < 0.0) return Refused("the trace lies below the ground plane", INPUT_OUTSIDE_DIELECTRIC);
    if (!(p.Er >= 1.0)) return Refused("Er must be at least 1", INPUT_BAD_PERMITTIVITY);
    const bool openTop = (p.flags & (CALC_COPLANAR_SURFACE | CALC_COPLANAR_BURIED)) != 0;
    if (openTop && p.Er > kMaxSeriesPermittivity)
        return Refused("Er must not exceed 15 for a coplanar line open to the air", INPUT_BAD_PERMITTIVITY);
    if (const char* overlap = CoplanarOverlap(p))
        return Refused(overlap, INPUT_OVERLAP);
    if (!RatioAtLeast(p.Sc, p.H, kMinGapRatio))
        return Refused("the gap between the trace and its ground must be at least 0.0001 times H",
                       INPUT_BEYOND_RESOLUTION);
    if ((p.flags & CALC_DIFFERENTIAL) && !RatioAtLeast(p.S, p.H, kMinGapRatio))
        return Refused("the separation of the pair must be at least 0.0001 times H", INPUT_BEYOND_RESOLUTION);
    try {
        return Coplanar(p, control);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

}  // namespace trelvik
