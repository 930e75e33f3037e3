#pragma once

#include "session/Progress.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vl
{

/** A thread of our own that runs jobs one at a time, in the order they were added. The thread starts
    with the first job and ends once no job is left; a later job starts another. So a worker holds a
    thread only while it has work, and an idle one has none to wait for.

    Nothing here ever kills a thread. Stopping drops the jobs still waiting, tells the running one to
    stop through the check it was handed, and waits for it to return, however long that takes (a
    thread the scheduler leaves waiting is waited for, not killed). So a job asks its check at every
    block or chunk of bounded work, and returns without more work once the check says stop: its
    owner's shutdown then waits for no more than one such chunk.

    add, requestStop, stop, finish and the destructor: the owner's thread, never the worker's own
    (the message thread for the editor's workers). isBusy: any thread.
*/
class WorkerThread
{
public:
    /** A job's body. stopped () turns true once the job should end: its worker is stopping, the
        cancel flag it was added with is set, or the process was interrupted (Interrupt.h). The
        job's thread only. */
    using Job = std::function<void (const CancelCheck& stopped)>;

    explicit WorkerThread (juce::String name);

    /** stop (): waits for a running job without a time limit. */
    ~WorkerThread();

    /** Queues job, to be ended early also by cancel (may be null). False when the job was dropped
        unrun: while a stop is under way, or when no thread could be had. */
    bool add (Job job, std::shared_ptr<const std::atomic<bool>> cancel = {});

    /** Drops the waiting jobs and tells the running one to stop, without waiting. Jobs added from now
        until stop () has returned are refused. */
    void requestStop();

    /** requestStop (), then waits until the running job has returned and the thread has ended, with
        no time limit. The worker then takes jobs again, on a new thread. */
    void stop();

    /** Waits, with no time limit, until every job added so far has run to its end, undisturbed, and
        the thread has ended: for work that must not be cut short. */
    void finish();

    /** A job is waiting or running. */
    bool isBusy() const;

    const juce::String& getName() const noexcept { return name; }

    /** Test seam: told, on the worker's thread, of every check a job makes and every time the thread
        is about to take its next job (or to end, when none is left), each time before the flags are
        read, so a test can hold the thread there as a busy scheduler would; and, on the owner's
        thread, of every stop or finish that is about to wait for a thread. Unset (the default) it
        costs one atomic load. */
    struct Watcher
    {
        virtual ~Watcher() = default;
        virtual void checking (const juce::String& worker) = 0;
        virtual void taking (const juce::String& worker) = 0;
        virtual void stopping (const juce::String& worker) = 0;
    };

    /** The watcher, or null. Set it while no worker runs. */
    static void setWatcher (Watcher* watcher) noexcept;

    /** Tells the watcher of a check that work running outside any worker made (the headless
        editor's own steps), as if a job of a worker named `work` had made it. Any thread. */
    static void noteCheck (const juce::String& work);

    /** Threads of workers that have started and not yet ended, in the whole process. Any thread. */
    static int threadsRunning() noexcept;

private:
    struct Entry
    {
        Job job;
        std::shared_ptr<const std::atomic<bool>> cancel;
    };

    void run();
    /** Waits for the thread to end, when there is one. */
    void join();

    const juce::String name;
    mutable std::mutex lock;
    std::deque<Entry> waiting;                  // guarded by lock
    bool running = false;                       // a job runs; guarded by lock
    bool alive = false;                         // the thread takes jobs still; guarded by lock
    std::atomic<bool> stopRequested { false };  // written under lock
    std::thread thread;                         // the owner's thread only

    JUCE_DECLARE_NON_COPYABLE (WorkerThread)
};

} // namespace vl
