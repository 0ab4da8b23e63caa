/*
 * Runs a solve either directly on the calling thread or, through SolverWorker, on a thread of its
 * own. Start copies the record into a Job shared with that thread, which leaves the report there.
 * Progress and Cancel reach the running solve through atomics, whereas record and report are plain
 * fields that Wait reads only after the join. A Start must be collected by Wait before the next
 * one.
 */
#include "trelvik/solvers/solver_threads.h"

#include <atomic>

#include "trelvik/solvers/coplanar_solver.h"
#include "trelvik/solvers/strip_solver.h"

namespace trelvik {

// The report is dropped: a refused solve also returns 0 and shows only in Zo and Delay left as
// they were.
unsigned MicrostripSolverThread(void* pParam)
{
    (void)SolveMicrostrip(static_cast<CALC_PARAMS*>(pParam));
    return 0;
}

unsigned StriplineSolverThread(void* pParam)
{
    (void)SolveStripline(static_cast<CALC_PARAMS*>(pParam));
    return 0;
}

unsigned BroadsideSolverThread(void* pParam)
{
    (void)SolveBroadsideStripline(static_cast<CALC_PARAMS*>(pParam));
    return 0;
}

unsigned CoplanarSolverThread(void* pParam)
{
    (void)SolveCoplanar(static_cast<CALC_PARAMS*>(pParam));
    return 0;
}

SolveReport RunSolver(SolverKind kind, CALC_PARAMS& params, SolveControl* control)
{
    switch (kind) {
    case SolverKind::Microstrip: return SolveMicrostrip(&params, control);
    case SolverKind::Stripline: return SolveStripline(&params, control);
    case SolverKind::Broadside: return SolveBroadsideStripline(&params, control);
    case SolverKind::Coplanar: return SolveCoplanar(&params, control);
    }
    SolveReport r;
    r.status = SolveStatus::InvalidInput;
    r.text = "unknown solver";
    return r;
}

struct SolverWorker::Job {
    SolveControl control;
    CALC_PARAMS params;
    SolveReport report;
    std::atomic<bool> running{true};
};

SolverWorker::~SolverWorker()
{
    if (m_job) m_job->control.RequestCancel();
    if (m_thread.joinable()) m_thread.join();
}

corv::Status SolverWorker::Start(SolverKind kind, const CALC_PARAMS& params, std::function<void()> done)
{
    if (m_job) return corv::Error::Make(corv::ErrorKind::Busy, "a calculation is already under way");
    auto job = std::make_shared<Job>();
    job->params = params;
    try {
        m_thread = std::thread([job, kind, done = std::move(done)] {
            job->report = RunSolver(kind, job->params, &job->control);
            // Cleared before done runs, so a callback asking IsRunning already gets false; it must
            // not call Wait, which would join its own thread.
            job->running.store(false);
            if (done) done();
        });
    } catch (const std::system_error& e) {
        return corv::Error::Make(corv::ErrorKind::System, std::string("start solver thread: ") + e.what());
    }
    // Stored only once the thread exists: after a failed start m_job stays null, and Start can be
    // tried again.
    m_job = std::move(job);
    return {};
}

bool SolverWorker::IsRunning() const { return m_job && m_job->running.load(); }

int SolverWorker::Progress() const { return m_job ? m_job->control.Progress() : 0; }

void SolverWorker::Cancel()
{
    if (m_job) m_job->control.RequestCancel();
}

corv::Result<SolverWorker::Outcome> SolverWorker::Wait()
{
    if (!m_job) return corv::Error::Make(corv::ErrorKind::InvalidArgument, "no calculation was started");
    if (m_thread.joinable()) m_thread.join();
    Outcome out{m_job->params, m_job->report};
    m_job.reset();
    return out;
}

}  // namespace trelvik
