// Microstrip, stripline and broadside solves against closed forms and atlc, and the identities every
// solve must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "trelvik/solvers/strip_solver.h"
#include "trelvik/solvers/tests/closed_forms.h"

namespace trelvik {
namespace strip_solver_test {
namespace {

namespace ref = reference;

CALC_PARAMS Record(int flags, double H, double H1, double W1, double W, double T, double S, double Er)
{
    CALC_PARAMS p;
    p.flags = flags;
    p.H = H;
    p.H1 = H1;
    p.W1 = W1;
    p.W = W;
    p.T = T;
    p.S = S;
    p.Er = Er;
    p.length = 1000.0;
    return p;
}

double EpsEff(const CALC_PARAMS& p)
{
    const double v = p.Delay * C_LIGHT / (p.length * 1e9);  // sqrt(eps_eff)
    return v * v;
}

double RelErr(double value, double expected) { return (value - expected) / expected; }

TEST(StripSolver, ZeroThicknessStriplineMatchesConformalMapping)
{
    struct Case {
        double w, er;
    };
    // From a very narrow strip to one twice the plane spacing; Er only scales.
    const Case cases[] = {{0.1, 1.0}, {0.25, 1.0}, {0.5, 1.0}, {1.0, 1.0}, {2.0, 1.0}, {1.0, 4.4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " er=" + std::to_string(c.er));
        CALC_PARAMS p = Record(CALC_SINGLE, 1.0, 0.5, c.w, c.w, 0.0, 200.0, c.er);
        ASSERT_TRUE(SolveStripline(&p).ok());
        // The graded linear elements resolve the edge singularity to about 0.2 % (15-25 nodes).
        EXPECT_NEAR(RelErr(p.Zo, ref::SymmetricStripline(c.w, 1.0, c.er)), 0.0, 0.005);
    }
}

TEST(StripSolver, EdgeCoupledStriplineMatchesCohn)
{
    struct Case {
        double w, s;
    };
    const Case cases[] = {{0.5, 0.25}, {1.0, 0.5}, {0.3, 0.1}, {1.0, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " s=" + std::to_string(c.s));
        CALC_PARAMS p = Record(CALC_DIFFERENTIAL, 1.0, 0.5, c.w, c.w, 0.0, c.s, 2.2);
        ASSERT_TRUE(SolveStripline(&p).ok());
        // Same discretisation error as the single strip; the odd mirror adds none of its own.
        EXPECT_NEAR(RelErr(p.Zo, ref::EdgeCoupledStriplineDiff(c.w, c.s, 1.0, 2.2)), 0.0, 0.005);
    }
}

TEST(StripSolver, ThickStriplineMatchesWheeler)
{
    struct Case {
        double w, t;
    };
    const Case cases[] = {{0.5, 0.1}, {1.0, 0.2}, {0.3, 0.05}, {2.0, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " t=" + std::to_string(c.t));
        CALC_PARAMS p = Record(CALC_SINGLE, 1.0, (1.0 - c.t) / 2.0, c.w, c.w, c.t, 200.0, 1.0);
        ASSERT_TRUE(SolveStripline(&p).ok());
        // Wheeler's formula itself is good to 0.5 %; the solver adds about 0.2 %.
        EXPECT_NEAR(RelErr(p.Zo, ref::WheelerThickStripline(c.w, c.t, 1.0, 1.0)), 0.0, 0.01);
    }
}

TEST(StripSolver, ZeroThicknessMicrostripMatchesHammerstadJensen)
{
    for (double u : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        for (double er : {1.0, 4.4, 10.0}) {
            SCOPED_TRACE("u=" + std::to_string(u) + " er=" + std::to_string(er));
            CALC_PARAMS p = Record(CALC_SINGLE, 1.0, 1.0, u, u, 0.0, 100.0, er);
            ASSERT_TRUE(SolveMicrostrip(&p).ok());
            const auto hj = ref::HammerstadJensen(u, 1.0, er);
            // The formulas are good to 0.03 % (Z) and 0.2 % (eps_eff); the solver to about 0.2 %.
            EXPECT_NEAR(RelErr(p.Zo, hj.zo), 0.0, 0.005);
            EXPECT_NEAR(RelErr(EpsEff(p), hj.epsEff), 0.0, 0.005);
        }
    }
}

// Cross-sections without a trustworthy closed form, against atlc 4.6.1 (finite differences on a
// bitmap). The bitmaps come from tests/atlc/make_atlc_bitmaps.py and the values from
// tests/atlc/atlc_references.py: the Richardson limit of grids of 20, 40 and 80 pixels per H, plus
// the extrapolated effect of the box that closes open structures (offset stripline: grids 80, 160,
// 320 px per H, no box correction needed). The runs are listed in tests/atlc/references.txt.
TEST(StripSolver, ThickEmbeddedCoatedMicrostripAndOffsetStriplineMatchAtlc)
{
    struct Case {
        const char* name;
        CALC_PARAMS p;
        bool stripline;
        double atlc;
    };
    const Case cases[] = {
        {"thick surface microstrip", Record(CALC_SINGLE, 1.0, 1.0, 1.0, 1.0, 0.1, 100.0, 4.4), false, 67.773},
        {"coupled surface microstrip", Record(CALC_DIFFERENTIAL, 1.0, 1.0, 1.0, 1.0, 0.1, 0.5, 4.4), false, 96.956},
        {"embedded microstrip", Record(CALC_SINGLE, 1.0, 0.5, 1.0, 1.0, 0.1, 100.0, 4.0), false, 43.565},
        // Substrate 1, trace 0.1, coating 0.2 over the trace: dielectric surface at 1.3.
        {"coated microstrip", Record(CALC_SINGLE, 1.3, 1.0, 1.0, 1.0, 0.1, 100.0, 4.0), false, 65.085},
        {"offset stripline", Record(CALC_SINGLE, 1.0, 0.3, 0.5, 0.5, 0.1, 100.0, 4.0), true, 38.431},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const SolveReport r = c.stripline ? SolveStripline(&c.p) : SolveMicrostrip(&c.p);
        ASSERT_TRUE(r.ok());
        // The extrapolated atlc values carry up to 0.3 % (grid limit and box), the solver's mesh about
        // 0.2 %; the two agree within 0.15 % on these cases.
        EXPECT_NEAR(RelErr(c.p.Zo, c.atlc), 0.0, 0.005);
    }
}

TEST(StripSolver, UnitPermittivityGivesEqualCapacitances)
{
    // K = 0 turns the dielectric kernels into the air kernel: C = C0, eps_eff 1, and the delay of
    // light in vacuum, 1e12 / c ps/m. Checked for a trace on, in and flush under the surface.
    const CALC_PARAMS cases[] = {Record(CALC_SINGLE, 1.0, 1.0, 1.0, 1.0, 0.1, 100.0, 1.0),
                                 Record(CALC_SINGLE, 1.0, 0.5, 1.0, 0.8, 0.1, 100.0, 1.0),
                                 Record(CALC_SINGLE, 1.0, 0.9, 1.0, 0.8, 0.1, 100.0, 1.0),
                                 Record(CALC_DIFFERENTIAL, 1.0, 1.0, 1.0, 1.0, 0.0, 0.3, 1.0)};
    for (CALC_PARAMS p : cases) {
        SCOPED_TRACE("H1=" + std::to_string(p.H1));
        ASSERT_TRUE(SolveMicrostrip(&p).ok());
        EXPECT_NEAR(EpsEff(p), 1.0, 1e-12);
        EXPECT_NEAR(p.Delay, 1e12 / C_LIGHT, 1e-6);  // 3335.64 ps/m
    }
}

TEST(StripSolver, StriplineDelayDependsOnlyOnPermittivity)
{
    for (const CALC_PARAMS& base : {Record(CALC_SINGLE, 1.0, 0.45, 0.5, 0.4, 0.1, 200.0, 4.0),
                                    Record(CALC_DIFFERENTIAL, 2.0, 0.3, 0.5, 0.5, 0.2, 0.4, 4.0)}) {
        CALC_PARAMS p = base;
        ASSERT_TRUE(SolveStripline(&p).ok());
        EXPECT_NEAR(p.Delay, 2.0 * 1e12 / C_LIGHT, 1e-6);  // 6671.28 ps/m for Er = 4
        CALC_PARAMS b = base;
        b.flags = CALC_DIFFERENTIAL;
        b.H1 = 0.2;
        b.S = 0.0;
        ASSERT_TRUE(SolveBroadsideStripline(&b).ok());
        EXPECT_NEAR(b.Delay, 2.0 * 1e12 / C_LIGHT, 1e-6);
    }
}

TEST(StripSolver, SameRecordSolvesToSameBits)
{
    CALC_PARAMS a = Record(CALC_DIFFERENTIAL, 10.0, 6.0, 5.0, 4.0, 1.4, 3.0, 4.2);
    CALC_PARAMS b = a;
    ASSERT_TRUE(SolveMicrostrip(&a).ok());
    ASSERT_TRUE(SolveMicrostrip(&b).ok());
    EXPECT_EQ(std::memcmp(&a.Zo, &b.Zo, sizeof a.Zo), 0);
    EXPECT_EQ(std::memcmp(&a.Delay, &b.Delay, sizeof a.Delay), 0);
}

TEST(StripSolver, SingleEndedResultsIgnoreThePairSeparation)
{
    CALC_PARAMS a = Record(CALC_SINGLE, 1.0, 1.0, 1.0, 0.9, 0.1, 100.0, 4.4);
    CALC_PARAMS b = a;
    b.S = 3.0;
    ASSERT_TRUE(SolveMicrostrip(&a).ok());
    ASSERT_TRUE(SolveMicrostrip(&b).ok());
    // The trace moves sideways with S, which only changes the rounding of its coordinates.
    EXPECT_NEAR(a.Zo, b.Zo, 1e-9 * a.Zo);
    CALC_PARAMS s1 = Record(CALC_SINGLE, 1.0, 0.45, 0.5, 0.5, 0.1, 200.0, 4.0);
    CALC_PARAMS s2 = s1;
    s2.S = 7.0;
    ASSERT_TRUE(SolveStripline(&s1).ok());
    ASSERT_TRUE(SolveStripline(&s2).ok());
    EXPECT_NEAR(s1.Zo, s2.Zo, 1e-9 * s1.Zo);
}

TEST(StripSolver, FlushTopJoinsTheNearlyFlushTrace)
{
    // A top face exactly on the surface switches to the interface rule for those nodes; a top face a
    // hair below it does not. Both describe the same line.
    CALC_PARAMS flush = Record(CALC_SINGLE, 1.0, 0.9, 1.0, 1.0, 0.1, 100.0, 6.0);
    CALC_PARAMS below = flush;
    below.T = 0.1 - 1e-6;
    ASSERT_TRUE(SolveMicrostrip(&flush).ok());
    ASSERT_TRUE(SolveMicrostrip(&below).ok());
    EXPECT_NEAR(RelErr(flush.Zo, below.Zo), 0.0, 1e-4);
}

TEST(StripSolver, RefusesDimensionsThatCannotBeSolved)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        CALC_PARAMS p;
    };
    CALC_PARAMS good = Record(CALC_SINGLE, 1.0, 1.0, 1.0, 1.0, 0.1, 100.0, 4.4);
    auto with = [good](auto change) {
        CALC_PARAMS p = good;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"infinite width", with([&](CALC_PARAMS& p) { p.W1 = inf; })},
        {"NaN thickness", with([&](CALC_PARAMS& p) { p.T = nan; })},
        {"infinite Er", with([&](CALC_PARAMS& p) { p.Er = inf; })},
        {"zero H", with([&](CALC_PARAMS& p) { p.H = 0.0; })},
        {"negative width", with([&](CALC_PARAMS& p) { p.W1 = -1.0; })},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.p.Zo = 12.0;
        c.p.Delay = 34.0;
        for (auto solve : {SolveMicrostrip, SolveStripline}) {
            CALC_PARAMS p = c.p;
            const SolveReport r = solve(&p, nullptr);
            EXPECT_EQ(r.status, SolveStatus::InvalidInput);
            EXPECT_EQ(p.Zo, 12.0);
            EXPECT_EQ(p.Delay, 34.0);
        }
    }
}

// The physical domain of each entry point: what falls outside is refused with its code and leaves
// the record alone.
TEST(StripSolver, RefusesInputOutsideThePhysicalDomain)
{
    enum Entry { Micro, Strip, Broad };
    struct Case {
        const char* what;
        Entry entry;
        CALC_PARAMS p;
        int code;
    };
    const Case cases[] = {
        {"Er below 1", Micro, Record(CALC_SINGLE, 1, 1, 1, 1, 0.1, 100, 0.5), INPUT_BAD_PERMITTIVITY},
        {"Er below 1", Strip, Record(CALC_SINGLE, 1, 0.45, 1, 1, 0.1, 100, 0.99), INPUT_BAD_PERMITTIVITY},
        {"Er of 10000 needs an endless image series", Micro, Record(CALC_SINGLE, 1, 1, 1, 1, 0.1, 100, 1e4),
         INPUT_BAD_PERMITTIVITY},
        {"negative thickness", Strip, Record(CALC_SINGLE, 1, 0.45, 1, 1, -0.1, 100, 4), INPUT_BAD_THICKNESS},
        {"negative top width", Micro, Record(CALC_SINGLE, 1, 1, 1, -1, 0.1, 100, 4), INPUT_BAD_WIDTH},
        {"pair overlapping at the base", Micro, Record(CALC_DIFFERENTIAL, 1, 1, 1, 1, 0.1, 0, 4), INPUT_OVERLAP},
        {"pair overlapping at the top face", Strip, Record(CALC_DIFFERENTIAL, 1, 0.45, 1, 1.6, 0.1, 0.5, 4),
         INPUT_OVERLAP},
        {"broadside traces on each other", Broad, Record(CALC_DIFFERENTIAL, 1, 0, 1, 1, 0.1, 0, 4), INPUT_OVERLAP},
        {"broadside without a top face", Broad, Record(CALC_DIFFERENTIAL, 1, 0.2, 1, 0, 0.1, 0, 4), INPUT_BAD_WIDTH},
        {"embedded trace through the surface", Micro, Record(CALC_SINGLE, 1, 0.95, 1, 1, 0.1, 100, 4),
         INPUT_OUTSIDE_DIELECTRIC},
        {"trace above the dielectric", Micro, Record(CALC_SINGLE, 1, 1.5, 1, 1, 0.1, 100, 4), INPUT_OUTSIDE_DIELECTRIC},
        {"trace on the ground plane", Micro, Record(CALC_SINGLE, 1, 0, 1, 1, 0.1, 100, 4), INPUT_OUTSIDE_DIELECTRIC},
        {"stripline touching the upper plane", Strip, Record(CALC_SINGLE, 1, 0.95, 1, 1, 0.1, 100, 4),
         INPUT_OUTSIDE_DIELECTRIC},
        {"stripline on the lower plane", Strip, Record(CALC_SINGLE, 1, 0, 1, 1, 0.1, 100, 4), INPUT_OUTSIDE_DIELECTRIC},
        {"broadside pair filling the planes", Broad, Record(CALC_DIFFERENTIAL, 1, 0.5, 1, 1, 0.25, 0, 4),
         INPUT_OUTSIDE_DIELECTRIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CALC_PARAMS p = c.p;
        p.Zo = 12.0;
        p.Delay = 34.0;
        const SolveReport r = c.entry == Micro   ? SolveMicrostrip(&p)
                              : c.entry == Strip ? SolveStripline(&p)
                                                 : SolveBroadsideStripline(&p);
        EXPECT_EQ(r.status, SolveStatus::InvalidInput);
        EXPECT_EQ(r.code, c.code) << r.text;
        EXPECT_EQ(p.Zo, 12.0);
        EXPECT_EQ(p.Delay, 34.0);
    }
}

TEST(StripSolver, BroadsideWithoutPairLeavesDelay)
{
    CALC_PARAMS p = Record(CALC_SINGLE, 1.0, 0.2, 0.5, 0.5, 0.1, 0.0, 4.0);
    p.Zo = 55.0;
    p.Delay = 123.0;
    ASSERT_TRUE(SolveBroadsideStripline(&p).ok());
    EXPECT_EQ(p.Zo, 0.0);
    EXPECT_EQ(p.Delay, 123.0);
}

TEST(StripSolver, BroadsidePairApproachesParallelPlates)
{
    // Wide zero-thickness strips stacked s apart, centred between planes g away: in odd mode each strip
    // sees the mid-plane s/2 away and its outer plane g away, so without fringing
    // Zdiff = 2 eta0 / (sqrt(Er) w (2/s + 1/g)). Fringing only adds capacitance.
    CALC_PARAMS p = Record(CALC_DIFFERENTIAL, 1.0, 0.1, 4.0, 4.0, 0.0, 0.0, 1.0);
    ASSERT_TRUE(SolveBroadsideStripline(&p).ok());
    const double g = (1.0 - 0.1) / 2.0;
    const double plates = 2.0 * ref::kEta0 / (4.0 * (2.0 / 0.1 + 1.0 / g));
    EXPECT_LT(p.Zo, plates);
    // The outer edges of a 40:1 pair add well under a tenth of its plate capacitance.
    EXPECT_GT(p.Zo, 0.9 * plates);
    CALC_PARAMS apart = p;
    apart.H1 = 0.3;
    ASSERT_TRUE(SolveBroadsideStripline(&apart).ok());
    EXPECT_GT(apart.Zo, p.Zo);
}

}  // namespace
}  // namespace strip_solver_test
}  // namespace trelvik
