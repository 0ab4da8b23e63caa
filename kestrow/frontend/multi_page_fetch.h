// The wait of the ten-channel page for the order's firmware, fetched from the factory's FTP server off the UI
// thread, with its countdown and its result on the page.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiOrders;
class MultiSettings;

// Fetches the order's firmware (the FTP room's work): runs off the UI thread; returns the fetch state
// (1 fetched, 2.. failures) and on 1 stores the fetched file; `status` takes progress texts; it ends early
// when `cancel` turns true.
struct FetchInputs {
    std::string mo;
    char site = 0;
    std::string oc;
    std::string expectedFw;
    std::string dbServer;  // PDB_1
    std::string workDir;
};
using FirmwareFetcher = std::function<int(const FetchInputs& inputs, std::string* firmwarePath,
                                          const std::function<void(const std::string&)>& status,
                                          const std::atomic<bool>& cancel)>;

class MultiFetch {
public:
    MultiFetch(MultiPageContext& page, MultiSettings& settings, MultiOrders& orders);

    FirmwareFetcher fetcher;
    std::atomic<int> m_nFetchState{0};

    // Starts the fetch; the load goes on when it ends or is given up.
    void Start(const FetchInputs& inputs);
    // The wait's one-second step (the window's timer); true while a fetch is awaited.
    bool Tick();

private:
    void Ended(int state, const std::string& path, unsigned generation);
    void ShowState(int state, const std::string& oc);

    MultiPageContext& m_page;
    MultiSettings& m_settings;
    MultiOrders& m_orders;
    std::string m_oc;
    // The wait for one firmware fetch. A fetch that is given up keeps running until it notices its cancel
    // flag; the generation moves on, so its late report is ignored.
    struct FetchWait {
        bool active = false;
        std::time_t start = 0;
        int shown = 0;  // the elapsed seconds last shown
        unsigned generation = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::string> status;  // the fetch's last progress text, written off the UI thread
        std::shared_ptr<std::mutex> statusMutex;
        // Starts a new wait at `when` and returns its generation.
        unsigned Begin(std::time_t when);
    };
    FetchWait m_fetch;
};

}  // namespace corv::kestrow
