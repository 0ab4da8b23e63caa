// The four solver entry points in the shape of a worker-thread procedure (one pointer argument, an
// unsigned result): the views start them on a worker thread, the automation builders call them
// directly. And SolverWorker, which runs one solve on its own thread so that a window can poll its
// progress, cancel it and collect the result.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/result.h"
#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

// Each takes a CALC_PARAMS*, runs its solver on it and returns 0.
unsigned MicrostripSolverThread(void* pParam);
unsigned StriplineSolverThread(void* pParam);
unsigned BroadsideSolverThread(void* pParam);
unsigned CoplanarSolverThread(void* pParam);

enum class SolverKind { Microstrip, Stripline, Broadside, Coplanar };

// Runs the solver of a kind synchronously; the report says what became of the record.
SolveReport RunSolver(SolverKind kind, CALC_PARAMS& params, SolveControl* control = nullptr);

class SolverWorker {
public:
    SolverWorker() = default;
    SolverWorker(const SolverWorker&) = delete;
    SolverWorker& operator=(const SolverWorker&) = delete;
    ~SolverWorker();  // cancels a running solve and waits for its thread

    // Starts a solve of a copy of the record. `done` (optional) runs on the worker thread when the
    // solve has ended, cancelled or not. Busy while a previous solve has not been collected by Wait.
    corv::Status Start(SolverKind kind, const CALC_PARAMS& params, std::function<void()> done = {});
    bool IsRunning() const;
    int Progress() const;  // per mille
    void Cancel();

    struct Outcome {
        CALC_PARAMS params;
        SolveReport report;
    };
    // Waits for the solve started last and hands over its record and report.
    corv::Result<Outcome> Wait();

private:
    struct Job;
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};

}  // namespace trelvik
