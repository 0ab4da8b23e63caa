// Coplanar solves against conformal-mapping formulas, the placement rules and the mesh plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "trelvik/solvers/coplanar_solver.h"
#include "trelvik/solvers/tests/closed_forms.h"

namespace trelvik {
namespace coplanar_solver_test {
namespace {

namespace ref = reference;

// A coplanar line with H = 1: trace w (both faces), gap sc, thickness t, base at h1. The ground is a
// plane of width 10 * max(H, w + 2 sc), as a ticked "Plane" gives, unless W3/W2 are set afterwards.
CALC_PARAMS Line(int flags, double w, double sc, double t, double h1, double er, bool lowerGround)
{
    CALC_PARAMS p;
    p.flags = flags;
    p.H = 1.0;
    p.H1 = h1;
    p.W = p.W1 = w;
    p.T = t;
    p.Sc = sc;
    p.S = 100.0;
    p.Er = er;
    p.bPlane = 1;
    p.bLowerGround = lowerGround ? 1 : 0;
    p.W3 = p.W2 = 10.0 * std::max(1.0, w + 2.0 * sc);
    return p;
}

double RelErr(double value, double expected) { return (value - expected) / expected; }

TEST(CoplanarSolver, SurfaceLineMatchesConformalMapping)
{
    struct Case {
        double w, sc, er;
    };
    const Case cases[] = {{1.0, 0.5, 1.0}, {1.0, 0.5, 4.4}, {0.5, 0.2, 4.4}, {2.0, 0.3, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " sc=" + std::to_string(c.sc) + " er=" + std::to_string(c.er));
        CALC_PARAMS p = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, c.w, c.sc, 0.0, 1.0, c.er, false);
        ASSERT_TRUE(SolveCoplanar(&p).ok());
        // The partial-capacitance eps_eff is itself about 1 % off for thin substrates; without a
        // lower plane the solver's potential reference sits at distance H, which costs about 0.4 %.
        EXPECT_NEAR(RelErr(p.Zo, ref::Cpw(c.w, c.sc, p.W3, 1.0, c.er)), 0.0, 0.015);
    }
}

TEST(CoplanarSolver, ConductorBackedLineMatchesConformalMapping)
{
    struct Case {
        double w, sc, er;
    };
    const Case cases[] = {{1.0, 0.5, 4.4}, {0.5, 0.2, 4.4}, {2.0, 0.5, 2.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " sc=" + std::to_string(c.sc) + " er=" + std::to_string(c.er));
        CALC_PARAMS p = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, c.w, c.sc, 0.0, 1.0, c.er, true);
        ASSERT_TRUE(SolveCoplanar(&p).ok());
        // The formula takes the grounds infinitely wide and is good to about 1 %.
        EXPECT_NEAR(RelErr(p.Zo, ref::ConductorBackedCpw(c.w, c.sc, 1.0, c.er)), 0.0, 0.015);
    }
}

TEST(CoplanarSolver, CoveredLineWithFarGroundIsAStripline)
{
    // An offset coplanar stripline whose grounds are far from the trace is a plain stripline: the
    // zero-thickness centred strip has the exact conformal-mapping impedance.
    CALC_PARAMS p = Line(CALC_SINGLE, 0.5, 5.0, 0.0, 0.5, 4.0, true);
    ASSERT_TRUE(SolveCoplanar(&p).ok());
    // 4-point quadrature on the graded mesh: about 0.3 %; the grounds 5 H away add 0.01 %.
    EXPECT_NEAR(RelErr(p.Zo, ref::SymmetricStripline(0.5, 1.0, 4.0)), 0.0, 0.01);
    // Covered structures have one dielectric: the delay is that of Er, whatever the geometry.
    EXPECT_NEAR(p.Delay, 2.0 * 1e12 / C_LIGHT, 1e-6);
}

TEST(CoplanarSolver, UnitPermittivityGivesEqualCapacitances)
{
    const CALC_PARAMS cases[] = {Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 0.5, 0.1, 1.0, 1.0, true),
                                 Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 0.5, 0.1, 1.0, 1.0, false),
                                 Line(CALC_COPLANAR_BURIED | CALC_SINGLE, 1.0, 0.5, 0.1, 0.5, 1.0, true),
                                 Line(CALC_COPLANAR_BURIED | CALC_DIFFERENTIAL, 1.0, 0.5, 0.1, 0.5, 1.0, false)};
    for (CALC_PARAMS p : cases) {
        SCOPED_TRACE("flags=" + std::to_string(p.flags) + " lower=" + std::to_string(p.bLowerGround));
        p.S = 0.6;
        ASSERT_TRUE(SolveCoplanar(&p).ok());
        EXPECT_NEAR(p.Delay, 1e12 / C_LIGHT, 1e-6);  // 3335.64 ps/m: C = C0
    }
}

TEST(CoplanarSolver, SameRecordSolvesToSameBits)
{
    CALC_PARAMS a = Line(CALC_COPLANAR_BURIED | CALC_DIFFERENTIAL, 0.8, 0.3, 0.1, 0.6, 4.2, true);
    a.S = 0.4;
    CALC_PARAMS b = a;
    ASSERT_TRUE(SolveCoplanar(&a).ok());
    ASSERT_TRUE(SolveCoplanar(&b).ok());
    EXPECT_EQ(std::memcmp(&a.Zo, &b.Zo, sizeof a.Zo), 0);
    EXPECT_EQ(std::memcmp(&a.Delay, &b.Delay, sizeof a.Delay), 0);
}

TEST(CoplanarSolver, ClassifiesWhereTheTraceSits)
{
    struct Case {
        const char* what;
        int flags;
        double t, h1;
        int lower;
        int code;
        bool inside, topAtSurface;
    };
    constexpr int open = CALC_COPLANAR_BURIED | CALC_SINGLE;
    const Case cases[] = {
        {"thick, inside", open, 0.1, 0.5, 1, COPLANAR_SOLVED, true, false},
        {"thick, top flush", open, 0.1, 0.9, 1, COPLANAR_SOLVED, true, true},
        {"thick, on surface", open, 0.1, 1.0, 1, COPLANAR_SOLVED, false, false},
        {"thick, through surface", open, 0.1, 0.95, 1, COPLANAR_THROUGH_SURFACE, false, false},
        {"thick, above surface", open, 0.1, 1.2, 1, COPLANAR_ABOVE_SURFACE, false, false},
        // A flat trace takes the thick rule with no thickness: inside below the surface (it was once
        // solved as a surface trace there), at the surface when level with it, refused above.
        {"flat, inside", open, 1e-7, 0.5, 1, COPLANAR_SOLVED, true, false},
        {"flat, level with surface", open, 0.0, 1.0, 0, COPLANAR_SOLVED, true, true},
        {"flat, above surface", open, 0.0, 1.5, 1, COPLANAR_ABOVE_SURFACE, false, false},
        // Lying on the lower plane shorts the trace; without that plane it is the slab's underside.
        {"flat, on lower plane", open, 0.0, 0.0, 1, COPLANAR_ON_LOWER_PLANE, false, false},
        {"thick, on lower plane", open, 0.1, 0.0, 1, COPLANAR_ON_LOWER_PLANE, false, false},
        {"flat, slab underside", open, 0.0, 0.0, 0, COPLANAR_SOLVED, true, false},
        {"covered, fits", CALC_SINGLE, 0.1, 0.5, 1, COPLANAR_SOLVED, true, false},
        {"covered, touches cover", CALC_SINGLE, 0.5, 0.5, 1, COPLANAR_TOUCHES_COVER, false, false},
        {"covered, on lower plane", CALC_SINGLE, 0.1, 0.0, 1, COPLANAR_ON_LOWER_PLANE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CALC_PARAMS p = Line(c.flags, 1.0, 0.5, c.t, c.h1, 4.0, c.lower != 0);
        const CoplanarPlacement place = ClassifyCoplanar(p);
        EXPECT_EQ(place.code, c.code);
        if (c.code == COPLANAR_SOLVED) {
            EXPECT_EQ(place.inside, c.inside);
            EXPECT_EQ(place.topAtSurface, c.topAtSurface);
        }
    }
}

TEST(CoplanarSolver, RefusedGeometryLeavesTheRecordAlone)
{
    CALC_PARAMS p = Line(CALC_SINGLE, 1.0, 0.5, 0.5, 0.6, 4.0, true);
    p.Zo = 11.0;
    p.Delay = 22.0;
    const SolveReport r = SolveCoplanar(&p);
    EXPECT_EQ(r.status, SolveStatus::ImpossibleGeometry);
    EXPECT_EQ(r.code, COPLANAR_TOUCHES_COVER);
    EXPECT_EQ(p.Zo, 11.0);
    EXPECT_EQ(p.Delay, 22.0);
}

TEST(CoplanarSolver, FlatEmbeddedTraceMatchesAThinOne)
{
    // A flat trace inside the slab and one just thick enough to be meshed as a trapezoid are the
    // same line; when the flat one was solved as a surface trace they differed by a third.
    CALC_PARAMS flat = Line(CALC_COPLANAR_BURIED | CALC_SINGLE, 1.0, 0.5, 1e-7, 0.5, 4.4, true);
    CALC_PARAMS thin = flat;
    thin.T = 2e-6;
    ASSERT_TRUE(SolveCoplanar(&flat).ok());
    ASSERT_TRUE(SolveCoplanar(&thin).ok());
    // The trapezoid's 2e-6 sides add a sliver of charge and a different mesh: 1 %.
    EXPECT_NEAR(RelErr(flat.Zo, thin.Zo), 0.0, 0.01);
}

TEST(CoplanarSolver, MeshPlanFollowsTheWidths)
{
    CALC_PARAMS narrow = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1e-4, 0.5, 0.0, 1.0, 4.0, true);
    const CoplanarMesh a = PlanCoplanarMesh(narrow);
    EXPECT_EQ(a.nw, 16);  // a very narrow trace keeps 16 width nodes
    EXPECT_GE(a.ng, 16);

    CALC_PARAMS explicitGround = narrow;
    explicitGround.bPlane = 0;
    explicitGround.W3 = explicitGround.W2 = 1e-5;
    EXPECT_EQ(PlanCoplanarMesh(explicitGround).ng, 0);  // an explicit ground has no minimum

    // A thin plane ground: its far end rises in one step; a thick one in several equal steps.
    CALC_PARAMS thin = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 0.5, 0.1, 1.0, 4.0, true);
    EXPECT_EQ(PlanCoplanarMesh(thin).ns, 1);
    CALC_PARAMS thick = thin;
    thick.T = 30.0;
    const CoplanarMesh t = PlanCoplanarMesh(thick);
    const double lastStep = thick.W3 * (1.0 - std::pow(1.0 - 1.0 / t.ng, 3.0));
    EXPECT_EQ(t.ns, static_cast<int>(std::floor(thick.T / lastStep + 1.0)));
    EXPECT_FALSE(t.coarsened);
}

TEST(CoplanarSolver, RefusesNonFiniteDimensions)
{
    const double inf = std::numeric_limits<double>::infinity();
    CALC_PARAMS p = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 0.5, 0.1, 1.0, 4.0, true);
    p.W3 = inf;
    p.Zo = 5.0;
    EXPECT_EQ(SolveCoplanar(&p).status, SolveStatus::InvalidInput);
    EXPECT_EQ(p.Zo, 5.0);
    p.W3 = 20.0;
    p.Sc = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(SolveCoplanar(&p).status, SolveStatus::InvalidInput);
}

TEST(CoplanarSolver, RefusesInputOutsideThePhysicalDomain)
{
    const auto line = [](auto change) {
        CALC_PARAMS p = Line(CALC_COPLANAR_SURFACE | CALC_SINGLE, 1.0, 0.5, 0.1, 1.0, 4.0, true);
        change(p);
        return p;
    };
    struct Case {
        const char* what;
        CALC_PARAMS p;
        int code;
    };
    const Case cases[] = {
        {"Er below 1", line([](CALC_PARAMS& p) { p.Er = 0.9; }), INPUT_BAD_PERMITTIVITY},
        {"Er of 10000 open to the air", line([](CALC_PARAMS& p) { p.Er = 1e4; }), INPUT_BAD_PERMITTIVITY},
        {"no gap to the ground", line([](CALC_PARAMS& p) { p.Sc = 0.0; }), INPUT_OVERLAP},
        {"top face reaching the ground", line([](CALC_PARAMS& p) { p.W = 2.2; }), INPUT_OVERLAP},
        {"pair touching its mirror", line([](CALC_PARAMS& p) {
             p.flags = CALC_COPLANAR_SURFACE | CALC_DIFFERENTIAL;
             p.S = 0.0;
         }),
         INPUT_OVERLAP},
        {"negative thickness", line([](CALC_PARAMS& p) { p.T = -0.1; }), INPUT_BAD_THICKNESS},
        {"negative ground top", line([](CALC_PARAMS& p) { p.W2 = -1.0; }), INPUT_BAD_WIDTH},
        {"below the ground plane", line([](CALC_PARAMS& p) { p.H1 = -0.5; }), INPUT_OUTSIDE_DIELECTRIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CALC_PARAMS p = c.p;
        p.Zo = 5.0;
        const SolveReport r = SolveCoplanar(&p);
        EXPECT_EQ(r.status, SolveStatus::InvalidInput);
        EXPECT_EQ(r.code, c.code) << r.text;
        EXPECT_EQ(p.Zo, 5.0);
    }
    // A covered line has no image series: any Er from 1 is solved.
    CALC_PARAMS covered = Line(CALC_SINGLE, 0.5, 5.0, 0.0, 0.5, 1e4, true);
    EXPECT_TRUE(SolveCoplanar(&covered).ok());
}

}  // namespace
}  // namespace coplanar_solver_test
}  // namespace trelvik
