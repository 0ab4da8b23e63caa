#include "trelvik/solvers/boundary.h"

#include <cmath>

namespace trelvik::bem {

int RoundHalfDown(double x)
{
    // Counts of extreme width ratios would overflow an int; no count the callers keep comes near this.
    if (!(x < 1e7)) return 10'000'000;
    const double lo = std::floor(x);
    const double hi = std::ceil(x);
    return static_cast<int>((x - lo) > (hi - x) ? hi : lo);
}

NodeRange DiscretiseBoundary(const TraceOutline& trace, int nw, int nt, int first, double flatLimit,
                             Mesh& mesh)
{
    auto& X = mesh.X;
    auto& Y = mesh.Y;
    const double c = (trace.sx + trace.wBase) / 2.0;
    const double h = trace.wBase / 2.0;
    const int m = nw / 2;

    // Base face, left to right, crowded towards both edges.
    for (int k = 0; k < m; ++k) {
        const double f = static_cast<double>(k) / m;
        X[first + k] = c - h * (1.0 - f * f * f);
        Y[first + k] = trace.y0;
        const double g = 1.0 - f;
        X[first + m + k] = c + h * (1.0 - g * g * g);
        Y[first + m + k] = trace.y0;
    }
    X[first + nw] = c + h;
    Y[first + nw] = trace.y0;

    NodeRange r;
    r.first = first;
    r.baseLast = first + nw;
    if (trace.t <= flatLimit) {
        r.last = r.topLast = r.baseLast;
        r.topFirst = first;
        r.closed = false;
        return r;
    }

    const int u = nt / 2;
    const double ym = trace.y0 + trace.t / 2.0;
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
            const double merit = scale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (j != imax) {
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
    const int lastStart = range.closed ? range.last : range.last - 1;
    for (int j = range.first; j <= lastStart; ++j) {
        const int k = range.Next(j);
        const double L = std::hypot(mesh.X[k] - mesh.X[j], mesh.Y[k] - mesh.Y[j]);
        sum += L * (q[j - 1] + q[k - 1]);
    }
    return 0.5 * sum;
}

}  // namespace trelvik::bem
