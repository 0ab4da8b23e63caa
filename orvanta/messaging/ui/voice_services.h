// What the voice pages' windows use of the program: the module's AT channel and job queue, the busy flag of
// page tasks, the received-text buffer, comment lines in the data view, the module family and line, and
// message boxes.
#pragma once

#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/send_and_wait.h"

#include <functional>
#include <string>

namespace corv {

struct VoicePageServices {
    // The AT channel of the open port; null while no port is open.
    std::function<AtChannel*()> channel;
    // Queues a job for the AT job thread; any thread.
    std::function<void(const AtJob& job)> enqueue;
    RunningFlag* busy = nullptr;
    std::function<void()> clearRxText;
    // A comment line ("/* ... */") in the data view; any thread.
    std::function<void(const std::string& text)> note;
    std::function<int()> family;
    std::function<int()> family1Subtype;
    // A message box with the text and wx style flags; returns the answer.
    std::function<int(const std::string& text, long style)> messageBox;
};

}  // namespace corv
