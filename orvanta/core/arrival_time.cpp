/*
 * A thread-local value holds the arrival time; each scope saves the previous one, sets its own and
 * restores the saved one when destroyed.
 */
#include "orvanta/core/arrival_time.h"

namespace corv {

namespace {
thread_local std::optional<std::chrono::system_clock::time_point> t_arrival;
}  // namespace

std::optional<std::chrono::system_clock::time_point> BlockArrivalTime() { return t_arrival; }

BlockArrivalScope::BlockArrivalScope(std::chrono::system_clock::time_point arrival) : m_outer(t_arrival)
{
    t_arrival = arrival;
}

BlockArrivalScope::~BlockArrivalScope() { t_arrival = m_outer; }

}  // namespace corv
