/*
 * Places numbered nodes around a trapezoidal conductor, solves the dense equations written for
 * such nodes, and adds up the charge found on them. DiscretiseBoundary grades the faces, has
 * RefineTowardsEdge tighten the ends of the base on request, and returns the NodeRange by which
 * OutlineCharge later walks the same nodes. Mesh coordinates are 1-based and the solver's vectors
 * 0-based, so node j is X[j] but q[j - 1]. Nothing is kept between calls.
 */
#include "trelvik/solvers/boundary.h"

#include <algorithm>
#include <cmath>

namespace trelvik::bem {

int RoundHalfDown(double x)
{
    // Counts of extreme width ratios would overflow an int; no count the callers keep comes near this.
    if (!(x < 1e7)) return 10'000'000;
    const double lo = std::floor(x);
    const double hi = std::ceil(x);
    // For 2.5 both distances are 0.5, the strict comparison fails and 2 is returned; 2.6 compares
    // 0.6 with 0.4 and becomes 3. A NaN does not get this far, because the negated test above
    // catches it too.
    return static_cast<int>((x - lo) > (hi - x) ? hi : lo);
}

void RefineTowardsEdge(std::vector<double>& d, double step, double growth)
{
    // Past this line d[1] > step holds, so the anchor lies beyond step and the logarithm of their
    // ratio is positive.
    if (d.size() < 2 || !(step > 0.0) || !(d[1] > step)) return;
    // The first node whose element (the one ending there) is graded gently enough to keep.
    std::size_t keep = 1;
    while (keep + 1 < d.size() && d[keep + 1] > growth * d[keep]) ++keep;
    // If no node is graded gently enough, keep ends on the last one and the whole span is laid out
    // anew.
    const double anchor = d[keep];
    // Equal ratios from `step` up to the anchor, none above `growth`.
    const int n = std::max(1, static_cast<int>(std::ceil(std::log(anchor / step) / std::log(growth))));
    // With anchor / step = 10 and growth 1.3 the quotient of logarithms is 8.78, so n = 9 and q is
    // about 1.29. The new nodes stop at step * q^8; the ninth power is the anchor itself, which
    // the insert below takes from d.
    const double q = std::pow(anchor / step, 1.0 / n);
    std::vector<double> out{0.0};
    for (int k = 0; k < n; ++k) out.push_back(step * std::pow(q, k));
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(keep), d.end());
    d = std::move(out);
}

NodeRange DiscretiseBoundary(const TraceOutline& trace, int nw, int nt, int first, double flatLimit,
                             Mesh& mesh, EdgeSteps steps)
{
    const double c = (trace.sx + trace.wBase) / 2.0;
    const double h = trace.wBase / 2.0;
    // Each half gets m nodes, so nw has to be even: an odd count would leave index nw - 1 at 0.
    const int m = nw / 2;

    // Base face, left to right, crowded towards both edges.
    std::vector<double> base(static_cast<std::size_t>(nw) + 1);
    for (int k = 0; k < m; ++k) {
        const double f = static_cast<double>(k) / m;
        // The cube packs the nodes at the corner: with m = 4 the first element is h / 64 long and
        // the one reaching the centre 37 h / 64.
        base[static_cast<std::size_t>(k)] = c - h * (1.0 - f * f * f);
        const double g = 1.0 - f;
        base[static_cast<std::size_t>(m + k)] = c + h * (1.0 - g * g * g);
    }
    base[static_cast<std::size_t>(nw)] = c + h;
    if (steps.left > 0.0 || steps.right > 0.0) {
        const double x0 = c - h, x1 = c + h;
        std::vector<double> d;
        // Each half of the face is refined towards its own end only.
        std::vector<double> leftHalf, rightHalf;
        // The centre node goes to the left half only, so joining the halves again does not
        // duplicate it.
        for (double x : base) (x <= c ? leftHalf : rightHalf).push_back(x);
        for (double x : leftHalf) d.push_back(x - x0);
        RefineTowardsEdge(d, steps.left, kGapGrowth);
        leftHalf.clear();
        for (double v : d) leftHalf.push_back(x0 + v);
        d.clear();
        // RefineTowardsEdge needs distances ascending from 0, so this half is read from the right
        // end inwards and turned back afterwards.
        for (auto it = rightHalf.rbegin(); it != rightHalf.rend(); ++it) d.push_back(x1 - *it);
        RefineTowardsEdge(d, steps.right, kGapGrowth);
        rightHalf.clear();
        for (auto it = d.rbegin(); it != d.rend(); ++it) rightHalf.push_back(x1 - *it);
        base = std::move(leftHalf);
        base.insert(base.end(), rightHalf.begin(), rightHalf.end());
        // The node numbers below, and the top face, follow this new count and not the caller's.
        nw = static_cast<int>(base.size()) - 1;
    }
    mesh.Reserve(first + 2 * nw + 2 * nt + 1);
    auto& X = mesh.X;
    auto& Y = mesh.Y;
    for (int k = 0; k <= nw; ++k) {
        X[first + k] = base[static_cast<std::size_t>(k)];
        Y[first + k] = trace.y0;
    }

    NodeRange r;
    r.first = first;
    r.baseLast = first + nw;
    // With a flatLimit of 0 or more, returning here also keeps a zero thickness away from the
    // division below.
    if (trace.t <= flatLimit) {
        r.last = r.topLast = r.baseLast;
        r.topFirst = first;
        r.closed = false;
        return r;
    }

    const int u = nt / 2;
    const double ym = trace.y0 + trace.t / 2.0;
    // Inset of a side per unit of height: wBase = 2, wTop = 1 and t = 0.5 give 1, so the top
    // corner lies 0.5 inside the base corner.
    const double slope = (trace.wBase - trace.wTop) / (2.0 * trace.t);
    const double xc = X[r.baseLast];
    // Right side, upwards from the base's right corner, crowded towards both corners.
    for (int k = 0; k < u; ++k) {
        const double f = static_cast<double>(k) / u;
        const double yLow = ym - (trace.t / 2.0) * (1.0 - f * f * f);
        const double g = 1.0 - f;
        const double yHigh = ym + (trace.t / 2.0) * (1.0 - g * g * g);
        Y[r.baseLast + k] = yLow;
        X[r.baseLast + k] = xc - (yLow - trace.y0) * slope;
        Y[r.baseLast + u + k] = yHigh;
        X[r.baseLast + u + k] = xc - (yHigh - trace.y0) * slope;
    }
    // With first = 1, nw = 8 and nt = 4 the corners are nodes 1, 9, 13 and 21, and the last node
    // is 24 = 2 * (nw + nt).
    r.topFirst = first + nw + nt;
    X[r.topFirst] = c + trace.wTop / 2.0;
    Y[r.topFirst] = trace.y0 + trace.t;

    // Top face, right to left, mirroring the base nodes.
    const double scale = trace.wTop / trace.wBase;
    for (int j = 1; j <= nw; ++j) {
        X[r.topFirst + j] = c - (c - X[first + nw - j]) * scale;
        Y[r.topFirst + j] = trace.y0 + trace.t;
    }
    r.topLast = r.topFirst + nw;

    // Left side, downwards; its last node would coincide with `first`, which closes the outline.
    for (int j = 1; j < nt; ++j) {
        // Heights are copied from the right side, so both sides carry the same grading.
        const double y = Y[r.topFirst - j];
        Y[r.topLast + j] = y;
        X[r.topLast + j] = X[first] + (y - trace.y0) * slope;
    }
    r.last = r.topLast + nt - 1;
    r.closed = true;
    return r;
}

void LuSolve(std::vector<double>& a, std::vector<double>& b, int n, double tinyPivot)
{
    const auto N = static_cast<std::size_t>(n);
    auto A = [&](std::size_t i, std::size_t j) -> double& { return a[i * N + j]; };
    std::vector<double> scale(N);
    std::vector<std::size_t> index(N);

    for (std::size_t i = 0; i < N; ++i) {
        double big = 0.0;
        for (std::size_t j = 0; j < N; ++j) big = std::fmax(big, std::fabs(A(i, j)));
        scale[i] = big > 0.0 ? 1.0 / big : 1.0;
    }
    for (std::size_t j = 0; j < N; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            double sum = A(i, j);
            for (std::size_t k = 0; k < i; ++k) sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
        }
        double big = 0.0;
        std::size_t imax = j;
        for (std::size_t i = j; i < N; ++i) {
            double sum = A(i, j);
            for (std::size_t k = 0; k < j; ++k) sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
            // Scaling judges a pivot against its own row: of the rows (10, 1000) and (1, 1) the
            // second wins with 1 against 0.01.
            const double merit = scale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (j != imax) {
            // Whole rows are swapped, including the multipliers already stored on the left, so L
            // stays matched to the new row order.
            for (std::size_t k = 0; k < N; ++k) std::swap(A(imax, k), A(j, k));
            scale[imax] = scale[j];
        }
        index[j] = imax;
        if (A(j, j) == 0.0) A(j, j) = tinyPivot;
        if (j + 1 < N) {
            const double inv = 1.0 / A(j, j);
            for (std::size_t i = j + 1; i < N; ++i) A(i, j) *= inv;
        }
    }

    // Forward substitution, skipping the leading zeros of the right-hand side, then back substitution.
    std::size_t firstNonZero = N;
    for (std::size_t i = 0; i < N; ++i) {
        // The row exchanges are replayed on b in the order in which the elimination made them.
        const std::size_t ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (firstNonZero != N) {
            for (std::size_t j = firstNonZero; j < i; ++j) sum -= A(i, j) * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    for (std::size_t i = N; i-- > 0;) {
        double sum = b[i];
        for (std::size_t j = i + 1; j < N; ++j) sum -= A(i, j) * b[j];
        b[i] = sum / A(i, i);
    }
}

double OutlineCharge(const NodeRange& range, const Mesh& mesh, const std::vector<double>& q)
{
    double sum = 0.0;
    // An open strip has no element starting at its last node.
    const int lastStart = range.closed ? range.last : range.last - 1;
    for (int j = range.first; j <= lastStart; ++j) {
        const int k = range.Next(j);
        const double L = std::hypot(mesh.X[k] - mesh.X[j], mesh.Y[k] - mesh.Y[j]);
        sum += L * (q[j - 1] + q[k - 1]);
    }
    return 0.5 * sum;
}

}  // namespace trelvik::bem
