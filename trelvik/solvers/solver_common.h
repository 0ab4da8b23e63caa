// Report helpers shared by the solver translation units.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>

#include "trelvik/solvers/calc_params.h"
#include "trelvik/solvers/solve_control.h"

namespace trelvik {

inline bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The limits on lengths against H ("at least 0.0001 times H") are met by a length typed as exactly that
// multiple: the decimal texts of both, read as binary numbers, may put their quotient a few units of the
// last place on either side of the limit, so the comparison allows a relative 1e-9. A value that is not a
// number fails.
inline constexpr double kRatioTolerance = 1e-9;
inline bool RatioAtLeast(double length, double H, double limit) { return length / H >= limit * (1.0 - kRatioTolerance); }
inline bool RatioAtMost(double length, double H, double limit) { return length / H <= limit * (1.0 + kRatioTolerance); }

inline SolveReport Refused(std::string why, int code = INPUT_NOT_FINITE)
{
    SolveReport r;
    r.status = SolveStatus::InvalidInput;
    r.code = code;
    r.text = std::move(why);
    return r;
}

inline SolveReport Cancelled()
{
    SolveReport r;
    r.status = SolveStatus::Cancelled;
    r.text = "calculation cancelled";
    return r;
}

inline SolveReport OutOfMemory()
{
    SolveReport r;
    r.status = SolveStatus::OutOfMemory;
    r.text = "not enough memory for the field solver's matrix";
    return r;
}

// Writes the results into the record, as every caller expects, and says whether they are numbers.
inline SolveReport Finish(CALC_PARAMS& p, double zo, double delay, int nodes, bool fullMesh)
{
    p.Zo = zo;
    p.Delay = delay;
    SolveReport r;
    r.nodes = nodes;
    if (!std::isfinite(zo) || !std::isfinite(delay)) {
        r.status = SolveStatus::NonFinite;
        r.text = "the result calculated is not a valid number";
        return r;
    }
    r.converged = fullMesh;
    return r;
}

}  // namespace trelvik
