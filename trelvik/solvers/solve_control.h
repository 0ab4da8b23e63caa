// What a solve reports besides Zo and Delay, and the handle through which a caller cancels it and
// follows its progress from another thread.
#pragma once

#include <atomic>
#include <string>

namespace trelvik {

enum class SolveStatus {
    Ok,
    InvalidInput,        // a dimension is not a finite number, or H is not positive: nothing was solved
    ImpossibleGeometry,  // the coplanar solver refused the cross-section (SolveReport::code says why)
    Cancelled,           // stopped on request; Zo and Delay were not written
    OutOfMemory,         // the working storage could not be allocated; Zo and Delay were not written
    NonFinite,           // the solve ran but Zo or Delay is not a finite number (degenerate dimensions)
};

const char* SolveStatusName(SolveStatus status);

struct SolveReport {
    SolveStatus status = SolveStatus::Ok;
    // SolveCoplanar's return value: 0 solved, 1..4 the geometry codes of CoplanarGeometry.
    int code = 0;
    // True when the solve used the full discretisation (the coplanar node cap did not coarsen it) and
    // produced finite results.
    bool converged = false;
    int nodes = 0;  // unknowns of the largest linear system solved
    std::string text;

    bool ok() const { return status == SolveStatus::Ok; }
};

// Shared between the thread that runs a solve and the one that watches it. The solver polls
// IsCancelled between matrix rows and publishes its progress in per mille.
class SolveControl {
public:
    void RequestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    int Progress() const { return m_progress.load(std::memory_order_relaxed); }
    void SetProgress(int perMille) { m_progress.store(perMille, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_progress{0};
};

}  // namespace trelvik
