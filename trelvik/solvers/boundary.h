// Boundary-element building blocks shared by the strip and coplanar solvers: conductor outlines cut
// into graded linear elements, the Crout LU solve and the charge integral.
#pragma once

#include <cstddef>
#include <vector>

namespace trelvik::bem {

// Node coordinates, 1-based like the node numbers of the outlines (index 0 is unused).
struct Mesh {
    std::vector<double> X;
    std::vector<double> Y;

    void Resize(int nodes)
    {
        X.assign(static_cast<std::size_t>(nodes) + 2, 0.0);
        Y.assign(static_cast<std::size_t>(nodes) + 2, 0.0);
    }
    // Makes room for node numbers up to `last`, keeping the nodes already placed.
    void Reserve(int last)
    {
        const auto size = static_cast<std::size_t>(last) + 2;
        if (X.size() < size) {
            X.resize(size, 0.0);
            Y.resize(size, 0.0);
        }
    }
};

// Node numbers of one conductor outline. A closed outline's last element runs from `last` back to
// `first`; an open one (a flat strip) ends at `last`.
struct NodeRange {
    int first = 1;
    int baseLast = 1;  // last node of the base face
    int topFirst = 1;  // corner where the top face begins
    int topLast = 1;   // last node of the top face
    int last = 1;
    bool closed = false;

    int NodeCount() const { return last - first + 1; }
    int ElementCount() const { return closed ? NodeCount() : NodeCount() - 1; }
    // End node of the element that starts at node j.
    int Next(int j) const { return (closed && j == last) ? first : j + 1; }
};

// A trapezoidal trace, lengths already divided by H: the base face (width wBase) lies at height y0 and
// spans sx/2 ... sx/2 + wBase; the top face (width wTop) is centred over it at y0 + t.
struct TraceOutline {
    int flags = 0;
    double t = 0.0;
    double wBase = 0.0;
    double wTop = 0.0;
    double y0 = 0.0;
    double sx = 0.0;
    double er = 1.0;
};

// Rounds to the nearest integer with exact halves going down (2.5 -> 2): the node counts of the strip
// solver are defined with this rounding.
int RoundHalfDown(double x);

// Charge crowds at an edge that faces a narrow gap (a coplanar ground, the partner of a pair): within
// about a gap's width of the edge the density varies on the scale of the gap, and beyond it falls off
// like 1 / distance up to the scale of the trace. A mesh graded for the trace alone puts its first
// element across the whole gap there, and the impedance comes out low by several percent.
//
// Steps of the refinement: the element at the edge is kGapStepFraction of the gap, and each following
// element at most kGapGrowth times longer, until the grading of the face takes over.
inline constexpr double kGapStepFraction = 0.01;
inline constexpr double kGapGrowth = 1.3;

// Target length of the first element at each end of a base face, in units of H; 0 leaves that end
// as the face's own grading has it.
struct EdgeSteps {
    double left = 0.0;
    double right = 0.0;
};

// `d` holds the distances of a face's nodes from one of its ends, ascending from 0. When the first
// element is longer than `step`, the nodes near the end are replaced by a geometric progression that
// starts at `step` and grows by at most `growth` per element until it meets a node of the face whose
// element is no longer than growth - 1 times its distance from the end.
void RefineTowardsEdge(std::vector<double>& d, double step, double growth);

// Cuts a trace outline into nw base/top elements and nt side nodes, crowded cubically towards the
// corners, starting at node `first`; the ends of the base face (and so of the top face, which repeats
// its nodes) are refined further as `steps` asks, which adds base/top nodes. A trace no thicker than
// flatLimit becomes an open strip whose nodes all count as base and top face. The mesh grows as needed.
NodeRange DiscretiseBoundary(const TraceOutline& trace, int nw, int nt, int first, double flatLimit,
                             Mesh& mesh, EdgeSteps steps = {});

// Solves a·x = b in place (b becomes x) with Crout's LU decomposition and partial pivoting by implicit
// scaling; a zero pivot is replaced by `tinyPivot` so the solve always completes. `a` is n x n,
// row-major, row i holding the equation of node i + 1.
void LuSolve(std::vector<double>& a, std::vector<double>& b, int n, double tinyPivot);

// Q = 1/2 * sum over the outline's elements of L * (q_a + q_b); q[j - 1] is the charge of node j.
double OutlineCharge(const NodeRange& range, const Mesh& mesh, const std::vector<double>& q);

}  // namespace trelvik::bem
