#include "session/WorkerThread.h"
#include "tests/support/HeldWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace vl;
using vl::test::HeldWorker;

namespace
{
/** A job of blocks that goes on until its check says stop; it notes how it ended. */
struct Looping
{
    std::atomic<int> blocks { 0 };
    std::atomic<bool> returned { false };

    WorkerThread::Job job()
    {
        return [this] (const CancelCheck& stopped)
        {
            while (! stopped())
                blocks.fetch_add (1);
            returned.store (true);
        };
    }
};
} // namespace

TEST (WorkerThread, runsItsJobsOneAtATimeInTheOrderTheyCameAndFinishesThemAll)
{
    const int before = WorkerThread::threadsRunning();
    std::vector<int> order;
    std::atomic<int> inside { 0 }, most { 0 };
    {
        WorkerThread worker ("ordered");
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE (worker.add ([&, i] (const CancelCheck& stopped)
            {
                const int now = inside.fetch_add (1) + 1;
                most.store (std::max (most.load(), now));
                // Nothing stops a finish: every job runs whole.
                if (! stopped())
                    order.push_back (i);
                inside.fetch_sub (1);
            }));
        worker.finish();
        EXPECT_FALSE (worker.isBusy());
        EXPECT_EQ (WorkerThread::threadsRunning(), before) << "out of jobs, the thread ends";

        // It takes jobs again on a thread of its own.
        ASSERT_TRUE (worker.add ([&] (const CancelCheck&) { order.push_back (20); }));
        worker.finish();
    }
    std::vector<int> expected (21);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (order, expected);
    EXPECT_EQ (most.load(), 1);
    EXPECT_EQ (WorkerThread::threadsRunning(), before);
}

TEST (WorkerThread, aJobHearsItsOwnCancelFlagAndOnlyItsOwn)
{
    WorkerThread worker ("cancelled");
    Looping first, second;
    auto cancelFirst = std::make_shared<std::atomic<bool>> (false);
    ASSERT_TRUE (worker.add (first.job(), cancelFirst));
    ASSERT_TRUE (worker.add ([&second] (const CancelCheck& stopped)
    {
        for (int i = 0; i < 100 && ! stopped(); ++i)
            second.blocks.fetch_add (1);
        second.returned.store (true);
    }));

    cancelFirst->store (true);
    worker.finish();
    EXPECT_TRUE (first.returned.load());
    EXPECT_TRUE (second.returned.load());
    EXPECT_EQ (second.blocks.load(), 100) << "the next job's check is its own";
}

// Used to go wrong (with the framework's pools and threads): a stop gave a thread a few seconds and
// then killed it, and a thread the scheduler had not run by then, busy or idle, ended the program.
TEST (WorkerThread, regressionAStopWaitsForAStarvedThreadWithoutATimeLimit)
{
    struct Case
    {
        const char* what;
        HeldWorker::At at;
        int n;
        bool jobRuns;  // the first job has begun when the stop comes
    };
    const Case cases[] = {
        { "a job held before its check", HeldWorker::At::check, 3, true },
        { "a thread held before it takes its first job", HeldWorker::At::take, 1, false },
        { "a thread held as it ends, out of jobs", HeldWorker::At::take, 2, false },
    };

    const int before = WorkerThread::threadsRunning();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeldWorker held ("starved", c.at, c.n);
        held.releaseWhenStopping();
        Looping running;
        bool waitingJobRan = false;
        {
            WorkerThread worker ("starved");
            if (c.n == 2)
            {
                ASSERT_TRUE (worker.add ([] (const CancelCheck&) {}));
            }
            else
            {
                ASSERT_TRUE (worker.add (running.job()));
                ASSERT_TRUE (worker.add ([&] (const CancelCheck&) { waitingJobRan = true; }));
            }
            ASSERT_TRUE (held.waitUntilHeld());
            EXPECT_EQ (WorkerThread::threadsRunning(), before + 1);
            // The destructor stops it: the thread is released only once the stop waits for it.
        }
        EXPECT_TRUE (held.stopBegan());
        EXPECT_EQ (WorkerThread::threadsRunning(), before) << "the thread ended before the stop returned";
        EXPECT_EQ (running.returned.load(), c.jobRuns);
        EXPECT_EQ (held.checksAfterRelease(), 0) << "the stop is heard at the check that was held";
        EXPECT_FALSE (waitingJobRan) << "a job still waiting is dropped";
    }
}

TEST (WorkerThread, refusesJobsWhileItStopsAndTakesThemAgainAfterwards)
{
    WorkerThread worker ("refusing");
    Looping running;
    ASSERT_TRUE (worker.add (running.job()));
    while (running.blocks.load() == 0)
        std::this_thread::yield();
    worker.requestStop();
    EXPECT_FALSE (worker.add ([] (const CancelCheck&) {}));
    worker.stop();
    EXPECT_TRUE (running.returned.load());

    bool ran = false;
    ASSERT_TRUE (worker.add ([&ran] (const CancelCheck& stopped) { ran = ! stopped(); }));
    worker.finish();
    EXPECT_TRUE (ran);
}
