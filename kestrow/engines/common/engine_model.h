// What every download engine shares: the page it reports to, its run state, its last status text and
// its channel, with the frame of a run around the family's own steps.
//
// A run's steps fail by leaving their text in statusText and throwing EngineAbort with a step number;
// the frame catches it, releases what the run holds and returns 1. The page may write a positive value
// into stopRequest from its own thread while a run is under way; the wait loops poll it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "kestrow/engines/common/engine_sink.h"

namespace corv::kestrow {

inline constexpr const char* kTextWaiting = "Waiting......";
inline constexpr const char* kTextStopped = "Operation has been stopped!";

// Thrown inside a run by the step that ends it; the number tells which step failed and is not shown.
struct EngineAbort {
    int step = 0;
};

class CEngineCommon {
public:
    IEngineSink* ownerWnd = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<int> stopRequest{-1};
    std::string statusText;
    int channel = 0;

    CEngineCommon() = default;
    CEngineCommon(const CEngineCommon&) = delete;
    CEngineCommon& operator=(const CEngineCommon&) = delete;

    bool Stop_Requested() const { return stopRequest.load() > 0; }

    // Reports to the page; without a page the reports go nowhere.
    void Send_Status(const std::string& text) const;
    void Send_Status() const { Send_Status(statusText); }
    void Send_Log(const std::string& text) const;
    void Send_Dl_Mode(int mode) const;
    void Send_Ch_Start(const std::string& text) const;
    void Send_Progress_Percent(int percent) const;
    // done / total x 1000, truncated, never above 1000; 0 when there is nothing to do.
    void Send_Progress_Pos(std::uint64_t done, std::uint64_t total) const;

    // statusText = text, send it, throw EngineAbort{step}.
    [[noreturn]] void Fail_Run(int step, const std::string& text);
    // Sends the present statusText and throws EngineAbort{step}.
    [[noreturn]] void Fail_Run(int step);

    // The frame of Download_FW: "Waiting......", stopRequest -1, busy, statusText emptied; then the steps.
    // Success sends passText and returns 0. An EngineAbort (or any other exception, whose text becomes the
    // status) calls `release` and returns 1 with the failure text left in statusText. Either way the
    // engine ends idle with stopRequest -1.
    int Run_Download(const std::function<void()>& steps, const std::string& passText,
                     const std::function<void()>& release = {});
};

// printf-style formatting into a std::string, for the engines' fixed texts.
std::string Format_Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corv::kestrow
