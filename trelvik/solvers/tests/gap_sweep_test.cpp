// Structures with a narrow gap (a trace beside its coplanar ground, or the two traces of a pair)
// against exact conformal-mapping impedances, from S/H = 1e-4 up: the charge crowds at the edges
// facing the gap, and a mesh that does not follow it there reads the impedance low while still
// reporting success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "trelvik/solvers/calc_builders.h"
#include "trelvik/solvers/coplanar_solver.h"
#include "trelvik/solvers/strip_solver.h"
#include "trelvik/solvers/tests/closed_forms.h"

namespace trelvik {
namespace gap_sweep_test {
namespace {

namespace ref = reference;

// The gaps of the sweep, in units of H, from the narrowest the solvers take.
constexpr double kGaps[] = {1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2, 0.1, 0.3, 1.0};

// The exact forms hold for zero thickness; T = 0 makes every trace a flat strip.
// The grounds are planes as wide as a ticked "Plane" makes them: ten times the larger of H and W1 + 2 S.
double PlaneWidth(double w, double sc) { return 10.0 * std::max(1.0, w + 2.0 * sc); }

CALC_PARAMS FreeCoplanar(double w, double sc)
{
    CALC_PARAMS p;
    p.flags = CALC_COPLANAR_SURFACE | CALC_SINGLE;
    p.H = 1.0;
    p.H1 = 1.0;
    p.W = p.W1 = w;
    p.T = 0.0;
    p.Sc = sc;
    p.Er = 1.0;
    p.bPlane = 1;
    p.bLowerGround = 0;
    p.W3 = p.W2 = PlaneWidth(w, sc);
    return p;
}

CALC_PARAMS CoveredCoplanar(double w, double sc, double er)
{
    CALC_PARAMS p;
    p.flags = CALC_SINGLE;  // offset coplanar stripline, here centred between its planes
    p.H = 1.0;
    p.H1 = 0.5;
    p.W = p.W1 = w;
    p.T = 0.0;
    p.Sc = sc;
    p.Er = er;
    p.bPlane = 1;
    p.bLowerGround = 1;
    p.W3 = p.W2 = PlaneWidth(w, sc);
    return p;
}

CALC_PARAMS CoupledStripline(double w, double s, double er)
{
    CALC_PARAMS p;
    p.flags = CALC_DIFFERENTIAL;
    p.H = 1.0;
    p.H1 = 0.5;
    p.W = p.W1 = w;
    p.T = 0.0;
    p.S = s;
    p.Er = er;
    return p;
}

struct Row {
    const char* what;
    double size;  // trace width, in H
};

// Within 0.5 %: the exact forms leave nothing to explain but the discretisation, and the solver is
// well inside that for wide gaps (about 0.1 to 0.3 %).
constexpr double kTolerance = 0.005;

void Check(const char* what, double gap, CALC_PARAMS p, SolveReport (*solve)(CALC_PARAMS*, SolveControl*),
           double exact)
{
    SCOPED_TRACE(std::string(what) + " gap/H=" + std::to_string(gap));
    const SolveReport report = solve(&p, nullptr);
    ASSERT_TRUE(report.ok()) << report.text;
    const double err = (p.Zo - exact) / exact;
    std::printf("%-34s S/H %-7g Zo %9.4f exact %9.4f  %+7.3f %%  (%d nodes)\n", what, gap, p.Zo, exact, 100.0 * err,
                report.nodes);
    EXPECT_NEAR(err, 0.0, kTolerance);
}

TEST(GapSweep, FreeCoplanarLineMatchesConformalMapping)
{
    // Er 1 and no lower plane: the substrate is invisible and the three strips stand in free space.
    for (const Row& r : {Row{"free coplanar w 1", 1.0}, Row{"free coplanar w 0.2", 0.2}, Row{"free coplanar w 4", 4.0}}) {
        for (double gap : kGaps)
            Check(r.what, gap, FreeCoplanar(r.size, gap), SolveCoplanar,
                  ref::FreeCpw(r.size, gap, PlaneWidth(r.size, gap)));
    }
}

TEST(GapSweep, CoveredCoplanarLineMatchesConformalMapping)
{
    for (const Row& r : {Row{"covered coplanar w 1", 1.0}, Row{"covered coplanar w 0.2", 0.2},
                         Row{"covered coplanar w 4", 4.0}}) {
        for (double gap : kGaps)
            Check(r.what, gap, CoveredCoplanar(r.size, gap, 4.0), SolveCoplanar, ref::CoveredCpw(r.size, gap, 1.0, 4.0));
    }
}

TEST(GapSweep, EdgeCoupledStriplineMatchesCohn)
{
    for (const Row& r : {Row{"coupled stripline w 0.5", 0.5}, Row{"coupled stripline w 1", 1.0},
                         Row{"coupled stripline w 4", 4.0}}) {
        for (double gap : kGaps)
            Check(r.what, gap, CoupledStripline(r.size, gap, 2.2), SolveStripline,
                  ref::EdgeCoupledStriplineDiff(r.size, gap, 1.0, 2.2));
    }
}

// Below the narrowest gap the meshes are made for, a solve is refused with the limit, not answered.
TEST(GapSweep, GapBelowTheResolvedRangeIsRefusedWithItsLimit)
{
    CALC_PARAMS coplanar = CoveredCoplanar(1.0, 0.5 * kMinGapRatio, 4.0);
    const SolveReport c = SolveCoplanar(&coplanar);
    EXPECT_EQ(c.status, SolveStatus::InvalidInput);
    EXPECT_EQ(c.code, INPUT_BEYOND_RESOLUTION);
    EXPECT_NE(c.text.find("at least 0.0001 times H"), std::string::npos) << c.text;
    CALC_PARAMS pair = CoupledStripline(1.0, 0.5 * kMinGapRatio, 2.2);
    const SolveReport s = SolveStripline(&pair);
    EXPECT_EQ(s.code, INPUT_BEYOND_RESOLUTION);
    EXPECT_NE(s.text.find("at least 0.0001 times H"), std::string::npos) << s.text;
}

// A gap typed as exactly the narrowest the message names is taken, whatever H it is typed against: the
// decimal texts read as binary numbers put the quotient of some pairs (0.03 / 300) just below 1e-4.
TEST(GapSweep, GapTypedAsExactlyTheLimitIsTaken)
{
    const std::pair<const char*, const char*> typed[] = {
        {"300", "0.03"}, {"3", "0.0003"}, {"7", "0.0007"}, {"30", "0.003"}, {"0.3", "0.00003"},
        {"700", "0.07"}, {"9", "0.0009"}, {"0.07", "0.000007"}, {"123.4", "0.01234"}, {"6", "0.0006"},
    };
    for (const auto& [hText, gapText] : typed) {
        SCOPED_TRACE(std::string("H ") + hText + ", gap " + gapText);
        const double h = std::atof(hText), gap = std::atof(gapText);
        ClearRefusal();
        EXPECT_GT(EdgeCoupledSymmetricalStripline(h, 0.5 * h, 0.5 * h, gap, 0.01 * h, 2.2), 0.0) << LastRefusal();
        ClearRefusal();
        EXPECT_GT(OffsetCoplanarStripline(h, 0.5 * h, h, h, 0, 0, 0.01 * h, gap, 4.0, true), 0.0) << LastRefusal();
        ClearRefusal();
        EXPECT_GT(DifferentialCoplanarStripline(h, 0.4 * h, h, h, 0, 0, 0.01 * h, 0.5 * h, gap, 4.0, true), 0.0)
            << LastRefusal();
    }
}

}  // namespace
}  // namespace gap_sweep_test
}  // namespace trelvik
