// One valid set of form texts per structure, and the automation method of the solver library that
// computes the same structure from the same numbers: what a view shows must match it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "trelvik/solvers/calc_builders.h"
#include "trelvik/views/calc_request.h"

namespace trelvik::test {

// Pairs what a test types into a view with the number it should then find. Each row states its
// dimensions twice, as texts and as call arguments, and nothing here ties the two together, so a
// change to one must be made in the other.
struct SampleForm {
    // The rows run from 0 to 14 in list order, so the index in the vector equals this value.
    int structure;
    // Holds just the dimensions the row fills in, so H1 and S are absent from some rows. The
    // pointers refer to string literals, which live as long as the program.
    std::vector<std::pair<Dim, const char*>> texts;
    // Runs the solver only when called, so building the list computes nothing. The lambdas take
    // literals instead of parsing the texts, so a misread text cannot shift the expected value
    // with it.
    std::function<double()> reference;
};

inline std::vector<SampleForm> SampleForms()
{
    using D = Dim;
    // Argument order differs between groups. Rows 5 to 10 pass S before T, as the texts do, while
    // rows 11 to 14 pass two zeros and then T before S: row 11 has 0, 0, 1.4, 6, 4.3. A swap would
    // still compile, since both are plain numbers.
    return {
        {0, {{D::H, "10"}, {D::W, "8"}, {D::W1, "10"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return SurfaceMicrostrip(10, 8, 10, 1.4, 4.3); }},
        {1, {{D::H, "10"}, {D::H1, "4"}, {D::W, "8"}, {D::W1, "10"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EmbeddedMicrostrip(10, 4, 8, 10, 1.4, 4.3); }},
        {2, {{D::H, "10"}, {D::H1, "2"}, {D::W, "8"}, {D::W1, "10"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return CoatedMicrostrip(10, 2, 8, 10, 1.4, 4.3); }},
        {3, {{D::H, "20"}, {D::W, "8"}, {D::W1, "10"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return SymmetricalStripline(20, 8, 10, 1.4, 4.3); }},
        {4, {{D::H, "20"}, {D::H1, "8"}, {D::W, "8"}, {D::W1, "10"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return OffsetStripline(20, 8, 8, 10, 1.4, 4.3); }},
        {5, {{D::H, "10"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "8"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EdgeCoupledSurfaceMicrostrip(10, 8, 10, 8, 1.4, 4.3); }},
        {6, {{D::H, "10"}, {D::H1, "4"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "8"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EdgeCoupledEmbeddedMicrostrip(10, 4, 8, 10, 8, 1.4, 4.3); }},
        {7, {{D::H, "10"}, {D::H1, "2"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "8"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EdgeCoupledCoatedMicrostrip(10, 2, 8, 10, 8, 1.4, 4.3); }},
        {8, {{D::H, "20"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "8"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EdgeCoupledSymmetricalStripline(20, 8, 10, 8, 1.4, 4.3); }},
        {9, {{D::H, "20"}, {D::H1, "8"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "8"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EdgeCoupledOffsetStripline(20, 8, 8, 10, 8, 1.4, 4.3); }},
        {10, {{D::H, "30"}, {D::H1, "8"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "5"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return BroadsideCoupledStripline(30, 8, 8, 10, 5, 1.4, 4.3); }},
        {11, {{D::H, "10"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "6"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return SurfaceCoplanarLine(10, 8, 10, 0, 0, 1.4, 6, 4.3, true, true); }},
        {12, {{D::H, "10"}, {D::H1, "2"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "6"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return CoatedCoplanarLine(10, 2, 8, 10, 0, 0, 1.4, 6, 4.3, true, true); }},
        {13, {{D::H, "10"}, {D::H1, "4"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "6"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return EmbeddedCoplanarLine(10, 4, 8, 10, 0, 0, 1.4, 6, 4.3, true, true); }},
        {14, {{D::H, "20"}, {D::H1, "8"}, {D::W, "8"}, {D::W1, "10"}, {D::S, "6"}, {D::T, "1.4"}, {D::Er, "4.3"}},
         [] { return OffsetCoplanarStripline(20, 8, 8, 10, 0, 0, 1.4, 6, 4.3, true); }},
    };
}

}  // namespace trelvik::test
