/*
 * Runs the AT job queue against the module simulator and checks order, replies, result codes and
 * stopping. A test enqueues jobs, the queue's thread sends their commands through the rig's
 * channel, and the simulator's answers come back along the rig's receive path. Callbacks and
 * warnings add entries to one list under a mutex, and the test waits on that list before it
 * compares.
 */
#include "orvanta/core/at_job_queue.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace corv {
namespace {

using Strings = std::vector<std::string>;
using modemsim::ModemSim;

struct QueueFixture {
    QueueFixture()
    {
        // The expected replies are compared byte for byte, so the simulator must not repeat the
        // command in them.
        rig.sim->SetEcho(false);
        // The patterns are regular expressions, hence the escaped plus. AT+SILENT gets neither a
        // line nor a final result, so its job ends by giving up or by a stop.
        rig.sim->AddScenario({
            {R"(AT\+A)", {"+A: 1"}, "OK", false, {}},
            {R"(AT\+B)", {"+B: 2"}, "OK", false, {}},
            {R"(AT\+BAD)", {"+BAD: 3"}, "ERROR", false, {}},
            {R"(AT\+SILENT)", {}, "", false, {}},
        });
    }
    AtJob Job(const std::string& command)
    {
        AtJob job;
        job.command = command;
        job.callback = [this, command](std::string* reply, int result) {
            std::lock_guard lock(mutex);
            // One entry per job as command|result|reply, for example "AT+BAD|2|..." for ERROR; OK
            // gives 0 and no answer gives 1.
            done.push_back(command + "|" + std::to_string(result) + "|" + *reply);
            changed.notify_all();
        };
        return job;
    }
    // The 10 seconds must also cover the time AT+SILENT takes to give up.
    bool WaitDone(std::size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return done.size() >= n; });
    }
    testing::SimRig rig;
    std::mutex mutex;
    std::condition_variable changed;
    Strings done;
    Strings warnings;
    // Declared last so that it is destroyed first, while the channel, the mutex and the lists its
    // callbacks use still exist.
    AtJobQueue queue{rig.channel, [this](const std::string& text) {
                         std::lock_guard lock(mutex);
                         warnings.push_back(text);
                         // The warning also goes into the common list, so its place among the job
                         // results can be checked and WaitDone counts it.
                         done.push_back("warning");
                         changed.notify_all();
                     }};
};

TEST(AtJobQueue, RunsJobsInOrderEachWithItsOwnReply)
{
    QueueFixture f;
    ASSERT_TRUE(f.rig.ok());
    // Queued before the thread runs, then more while it drains.
    f.queue.EnqueueAtJob(f.Job("AT+A"));
    f.queue.EnqueueAtJob(f.Job("AT+BAD"));
    f.queue.StartAtJobThread();
    f.queue.EnqueueAtJob(f.Job("AT+B"));
    AtJob mismatch;
    mismatch.kind = AT_JOB_MODEL_MISMATCH;
    f.queue.EnqueueAtJob(mismatch);
    AtJob noCallback;
    // Replacing two characters by two keeps the length at 131; the size check at the end shows the
    // command arrives uncut.
    noCallback.command = std::string(131, 'X').replace(0, 2, "AT");
    f.queue.EnqueueAtJob(noCallback);
    f.queue.EnqueueAtJob(f.Job("AT+A"));
    // Six jobs give five entries, because the job without a callback leaves none. The last AT+A
    // shows that the queue went on after it.
    ASSERT_TRUE(f.WaitDone(5));
    EXPECT_EQ(f.done, (Strings{"AT+A|0|\r\n+A: 1\r\n\r\nOK\r\n", "AT+BAD|2|\r\n+BAD: 3\r\n\r\nERROR\r\n",
                               "AT+B|0|\r\n+B: 2\r\n\r\nOK\r\n", "warning", "AT+A|0|\r\n+A: 1\r\n\r\nOK\r\n"}));
    EXPECT_EQ(f.warnings, Strings{AtJobQueue::kModelMismatchText});
    Strings commands = f.rig.sim->Commands();
    // Also five, but for another reason: the mismatch job sends nothing to the module, while the
    // job without a callback does.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[3].size(), 131u);
}

TEST(AtJobQueue, AJobQueuedAfterTheQueueEmptiedRunsAtOnce)
{
    QueueFixture f;
    ASSERT_TRUE(f.rig.ok());
    f.queue.StartAtJobThread();
    f.queue.EnqueueAtJob(f.Job("AT+A"));
    ASSERT_TRUE(f.WaitDone(1));
    std::this_thread::sleep_for(20ms);  // the thread is back waiting on an empty queue
    f.queue.EnqueueAtJob(f.Job("AT+B"));
    // Well inside the queue's 3-second idle wait: the enqueue itself woke the thread.
    EXPECT_TRUE(f.WaitDone(2));
    EXPECT_EQ(f.done.back(), "AT+B|0|\r\n+B: 2\r\n\r\nOK\r\n");
}

TEST(AtJobQueue, StopEndsAWaitingJobAndJoins)
{
    QueueFixture f;
    ASSERT_TRUE(f.rig.ok());
    f.queue.StartAtJobThread();
    f.queue.EnqueueAtJob(f.Job("AT+SILENT"));
    f.queue.EnqueueAtJob(f.Job("AT+A"));
    // Makes sure that the stop meets a job already waiting for its answer, not one still in the
    // queue.
    ASSERT_TRUE(f.rig.sim->WaitForCommands(1, 5s));
    f.queue.StopAtJobThread();
    EXPECT_TRUE(f.done.empty()) << "neither the interrupted job nor the dropped one calls back";
    // AT+A was still queued at the stop and must never have reached the module.
    EXPECT_EQ(f.rig.sim->Commands(), Strings{"AT+SILENT"});
    f.queue.StopAtJobThread();  // a second stop is harmless
}

TEST(AtJobQueue, FailedJobGetsItsOwnTextNotAnEarlierReply)
{
    QueueFixture f;
    ASSERT_TRUE(f.rig.ok());
    f.queue.StartAtJobThread();
    f.queue.EnqueueAtJob(f.Job("AT+A"));
    f.queue.EnqueueAtJob(f.Job("AT+SILENT"));
    ASSERT_TRUE(f.WaitDone(2));
    // Nothing follows the second bar: the reply AT+A received just before must not turn up here.
    EXPECT_EQ(f.done[1], "AT+SILENT|1|");
}

TEST(AtJobQueue, HangUpAndPdpDeactivationGoOutInQueueOrderInEachFamilysForm)
{
    QueueFixture f;
    ASSERT_TRUE(f.rig.ok());
    f.rig.sim->AddScenario({
        {R"(ATH)", {}, "OK", false, {}},
        {R"(AT\+JIDEACT(=1)?)", {}, "OK", false, {}},
    });
    f.queue.StartAtJobThread();
    f.queue.QueueHangUp();
    // Family 0 gets the bare AT+JIDEACT, families 1 and 2 the form with =1; the scenario's
    // optional group answers both.
    for (int family : {0, 1, 2})
        f.queue.QueueDeactivatePdp(family);
    f.queue.EnqueueAtJob(f.Job("AT+A"));  // runs only after the four side commands were answered
    ASSERT_TRUE(f.WaitDone(1));
    EXPECT_EQ(f.rig.sim->Commands(),
              (Strings{"ATH", "AT+JIDEACT", "AT+JIDEACT=1", "AT+JIDEACT=1", "AT+A"}));
    EXPECT_EQ(f.done, Strings{"AT+A|0|\r\n+A: 1\r\n\r\nOK\r\n"});
}

}  // namespace
}  // namespace corv
