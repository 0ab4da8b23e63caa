// Pins the calling thread to one CPU; the threads and programs it starts afterwards inherit the pin.
// Benchmarks use it so that a path and the floor beside it run on the same CPUs in every run.
#pragma once

#include <sched.h>
#include <unistd.h>

namespace corv::bench {

inline void PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    (void)::sched_setaffinity(0, sizeof set, &set);
}

inline int OnlineCpus() { return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace corv::bench
