// What a solve reports besides Zo and Delay, and the handle through which a caller cancels it and
// follows its progress from another thread.
#pragma once

#include <atomic>
#include <chrono>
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

// Why an input was refused (SolveReport::code with status InvalidInput).
enum InputFault {
    INPUT_OK = 0,
    INPUT_NOT_FINITE = 101,          // a dimension is infinite or not a number
    INPUT_BAD_HEIGHT = 102,          // H not positive
    INPUT_BAD_WIDTH = 103,           // a width not positive where the outline needs it, or negative
    INPUT_BAD_THICKNESS = 104,       // T negative
    INPUT_BAD_PERMITTIVITY = 105,    // Er below 1, or above the range of the dielectric image series
    INPUT_OVERLAP = 106,             // two conductors (a trace and its pair, or a trace and its ground) overlap
    INPUT_OUTSIDE_DIELECTRIC = 107,  // a trace lies outside its dielectric: on a plane, through a surface
    INPUT_BEYOND_RESOLUTION = 108,   // a dimension's ratio to H lies outside what the mesh resolves accurately
};

// The strip solvers' accurate range: a trace width (base and top) from kMinWidthRatio to kMaxWidthRatio
// times H; thicknesses and pair spacings up to kMaxWidthRatio times H.
inline constexpr double kMinWidthRatio = 1e-3;
inline constexpr double kMaxWidthRatio = 1e4;

// Narrowest gap, against H, between a trace and its coplanar ground or the partner of an edge-coupled
// pair. The edges facing a gap are meshed down to a hundredth of it, which holds the impedance within
// about 0.2 % of the exact forms down to this gap; below it the mesh would keep growing for gaps no
// board has, so such a gap is refused.
inline constexpr double kMinGapRatio = 1e-4;

// Highest Er of the structures whose Green's function is a dielectric image series (microstrip and
// the coplanar lines open to the air): the series grows as Er does, and at 15 it already takes about
// 52 images per kernel value. Stripline structures have no series and take any Er from 1.
inline constexpr double kMaxSeriesPermittivity = 15.0;

struct SolveReport {
    SolveStatus status = SolveStatus::Ok;
    // SolveCoplanar's return value: 0 solved, 1..4 the geometry codes of CoplanarGeometry; an
    // InputFault when the input was refused.
    int code = 0;
    // True when the solve used the full discretisation and produced finite results; a cross-section the
    // full mesh cannot hold is refused (INPUT_BEYOND_RESOLUTION) rather than solved on a coarser one.
    bool converged = false;
    int nodes = 0;  // unknowns of the largest linear system solved
    std::string text;

    bool ok() const { return status == SolveStatus::Ok; }
};

// Shared between the thread that runs a solve and the one that watches it. The solver polls
// IsCancelled between matrix rows and publishes its progress in per mille. A solve may also be given a
// time by which it must have ended: past it, it counts as cancelled. The caller also says over how many
// threads, its own included, a solve may spread its matrix fill (kDefaultFillThreads unless told).
class SolveControl {
public:
    using Clock = std::chrono::steady_clock;

    void RequestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    void SetDeadline(Clock::time_point deadline)
    {
        m_deadline.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
    }
    bool DeadlinePassed() const
    {
        const auto deadline = m_deadline.load(std::memory_order_relaxed);
        return deadline != kNoDeadline && Clock::now().time_since_epoch().count() > deadline;
    }
    bool IsCancelled() const { return m_cancel.load(std::memory_order_relaxed) || DeadlinePassed(); }
    int Progress() const { return m_progress.load(std::memory_order_relaxed); }
    static constexpr unsigned kDefaultFillThreads = 4;
    void SetFillThreads(unsigned threads) { m_fillThreads = threads < 1 ? 1 : threads; }
    unsigned FillThreads() const { return m_fillThreads; }
    void SetProgress(int perMille) { m_progress.store(perMille, std::memory_order_relaxed); }

private:
    static constexpr Clock::rep kNoDeadline = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<Clock::rep> m_deadline{kNoDeadline};
    std::atomic<int> m_progress{0};
    unsigned m_fillThreads = kDefaultFillThreads;  // set before the solve starts
};

}  // namespace trelvik
