// Limits a test sets around a click to leave the program no room for a new thread: the default stack of new
// threads made large, and the address space capped a little above what the process maps now.
#pragma once

#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

namespace corv::test {

// While in force this process may map no more than `room` bytes beyond what it maps now: a new thread's stack
// finds no room.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t room)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        std::size_t mappedKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                mappedKb = std::strtoull(line.c_str() + 7, nullptr, 10);
        m_ok = mappedKb > 0 && ::getrlimit(RLIMIT_AS, &m_old) == 0;
        rlimit lowered = m_old;
        lowered.rlim_cur = mappedKb * 1024 + room;
        m_ok = m_ok && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { Lift(); }
    void Lift()
    {
        if (m_ok)
            (void)::setrlimit(RLIMIT_AS, &m_old);
        m_ok = false;
    }
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// While in force the threads made with the default attributes (as std::thread makes them) get stacks of this
// size.
class DefaultThreadStack {
public:
    explicit DefaultThreadStack(std::size_t bytes)
    {
        pthread_attr_t attr;
        if (::pthread_getattr_default_np(&attr) != 0)
            return;
        m_ok = ::pthread_attr_getstacksize(&attr, &m_old) == 0 && ::pthread_attr_setstacksize(&attr, bytes) == 0 &&
               ::pthread_setattr_default_np(&attr) == 0;
        ::pthread_attr_destroy(&attr);
    }
    ~DefaultThreadStack()
    {
        pthread_attr_t attr;
        if (!m_ok || ::pthread_getattr_default_np(&attr) != 0)
            return;
        (void)::pthread_attr_setstacksize(&attr, m_old);
        (void)::pthread_setattr_default_np(&attr);
        ::pthread_attr_destroy(&attr);
    }
    bool Ok() const { return m_ok; }

private:
    std::size_t m_old = 0;
    bool m_ok = false;
};

}  // namespace corv::test
