// The time a block of received bytes arrived from the port, for the texts shown while that block is handled:
// the data view stamps received lines with it instead of the time it gets round to showing them (a message box
// open meanwhile holds the user-interface thread for seconds).
#pragma once

#include <chrono>
#include <optional>

namespace corv {

// The arrival time of the block handled on this thread now; empty outside such handling.
std::optional<std::chrono::system_clock::time_point> BlockArrivalTime();

// Sets the arrival time for the calls made on this thread while it lives (nested scopes restore the outer one).
class BlockArrivalScope {
public:
    explicit BlockArrivalScope(std::chrono::system_clock::time_point arrival);
    ~BlockArrivalScope();
    BlockArrivalScope(const BlockArrivalScope&) = delete;
    BlockArrivalScope& operator=(const BlockArrivalScope&) = delete;

private:
    std::optional<std::chrono::system_clock::time_point> m_outer;
};

}  // namespace corv
