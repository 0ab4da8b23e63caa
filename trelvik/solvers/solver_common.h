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
