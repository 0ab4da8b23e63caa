// What a worker thread shares with the window's thread: its stop flag, and the completion of the
// messages it handed over. A worker never blocks on the window's thread without also watching its stop
// flag, so the window's thread can stop it and join it at once, even while a request of it is queued.
#pragma once

#include "dravon/server_core.h"

#include <condition_variable>
#include <mutex>

namespace corv::dravon {

struct ServerCore::WorkerLink {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::uint64_t issued = 0;
    std::uint64_t completed = 0;

    void RequestStop()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
    }
    bool StopRequested()
    {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Sleeps for the duration; false when a stop was requested before or during it.
    bool Sleep(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [this] { return stop; });
    }
    void Complete(std::uint64_t ticket)
    {
        {
            std::lock_guard lock(mutex);
            if (ticket > completed)
                completed = ticket;
        }
        changed.notify_all();
    }
    // Hands the message to the window's thread and waits until it was handled; false when stopped first.
    bool SendAndWait(const std::shared_ptr<WorkerLink>& self, MessageTarget& view, Message message);
};

// Carried in Message::object of a worker's request.
struct WorkerTicket {
    std::shared_ptr<ServerCore::WorkerLink> link;
    std::uint64_t ticket = 0;
};

}  // namespace corv::dravon
