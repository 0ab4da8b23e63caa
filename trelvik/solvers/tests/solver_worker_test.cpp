// The solver entry points as the views and the automation builders use them: on a worker thread with
// progress and cancellation, or synchronously.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "trelvik/solvers/solver_threads.h"

namespace trelvik {
namespace solver_worker_test {
namespace {

// The costliest strip solve: a differential embedded pair at Er = 15 (52 images, 151 nodes).
CALC_PARAMS SlowRecord()
{
    CALC_PARAMS p;
    p.flags = CALC_DIFFERENTIAL;
    p.H = 1.0;
    p.H1 = 0.5;
    p.W = p.W1 = 3.0;
    p.T = 0.3;
    p.S = 0.2;
    p.Er = 15.0;
    return p;
}

TEST(SolverWorker, ThreadEntriesSolveTheRecordAndReturnZero)
{
    CALC_PARAMS p = SlowRecord();
    p.flags = CALC_SINGLE;
    p.Er = 4.0;
    EXPECT_EQ(MicrostripSolverThread(&p), 0u);
    EXPECT_GT(p.Zo, 0.0);
    CALC_PARAMS direct = SlowRecord();
    direct.flags = CALC_SINGLE;
    direct.Er = 4.0;
    ASSERT_TRUE(RunSolver(SolverKind::Microstrip, direct).ok());
    EXPECT_EQ(p.Zo, direct.Zo);

    CALC_PARAMS c;
    c.flags = CALC_SINGLE;  // covered coplanar
    c.H = 1.0;
    c.H1 = 0.95;
    c.T = 0.1;
    c.W = c.W1 = 0.5;
    c.Sc = 0.5;
    c.W3 = c.W2 = 10.0;
    c.bPlane = 1;
    c.Zo = 7.0;
    EXPECT_EQ(CoplanarSolverThread(&c), 0u);  // refused geometry: still 0, record untouched
    EXPECT_EQ(c.Zo, 7.0);
}

TEST(SolverWorker, RunsOnItsThreadAndMatchesTheSynchronousSolve)
{
    CALC_PARAMS p = SlowRecord();
    p.Er = 4.0;
    CALC_PARAMS direct = p;
    ASSERT_TRUE(RunSolver(SolverKind::Microstrip, direct).ok());

    SolverWorker worker;
    std::atomic<bool> called{false};
    ASSERT_TRUE(worker.Start(SolverKind::Microstrip, p, [&] { called = true; }).ok());
    EXPECT_EQ(worker.Start(SolverKind::Microstrip, p).error().kind, corv::ErrorKind::Busy);
    auto out = worker.Wait();
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out->report.ok());
    EXPECT_EQ(out->params.Zo, direct.Zo);
    EXPECT_EQ(out->params.Delay, direct.Delay);
    EXPECT_EQ(worker.Progress(), 0);
    EXPECT_TRUE(called);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(SolverWorker, ProgressClimbsToCompletion)
{
    SolveControl control;
    CALC_PARAMS p = SlowRecord();
    ASSERT_TRUE(RunSolver(SolverKind::Microstrip, p, &control).ok());
    EXPECT_EQ(control.Progress(), 1000);
}

TEST(SolverWorker, CancelStopsTheSolveWithoutWritingResults)
{
    // Cancelled before it starts: the first row check stops it.
    SolveControl control;
    control.RequestCancel();
    CALC_PARAMS p = SlowRecord();
    p.Zo = 1.0;
    p.Delay = 2.0;
    EXPECT_EQ(RunSolver(SolverKind::Microstrip, p, &control).status, SolveStatus::Cancelled);
    EXPECT_EQ(p.Zo, 1.0);
    EXPECT_EQ(p.Delay, 2.0);

    // Cancelled while it runs on a worker: Wait returns the cancelled report (or, on a fast machine,
    // a finished one), never a half-written record.
    SolverWorker worker;
    ASSERT_TRUE(worker.Start(SolverKind::Microstrip, p).ok());
    worker.Cancel();
    auto out = worker.Wait();
    ASSERT_TRUE(out.ok());
    if (out->report.status == SolveStatus::Cancelled) {
        EXPECT_EQ(out->params.Zo, 1.0);
    } else {
        EXPECT_TRUE(out->report.ok());
    }
    EXPECT_TRUE(worker.Start(SolverKind::Microstrip, p).ok());  // free again after Wait
}

TEST(SolverWorker, WaitWithoutStartIsAnError)
{
    SolverWorker worker;
    EXPECT_EQ(worker.Wait().error().kind, corv::ErrorKind::InvalidArgument);
}

}  // namespace
}  // namespace solver_worker_test
}  // namespace trelvik
