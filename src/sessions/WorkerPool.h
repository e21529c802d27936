#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stillwick {

// A fixed set of threads that run jobs handed to them, started once and kept. The history is
// saved on every change all day: starting threads for each save and load would leave glibc an
// arena per new thread, and resident memory would only grow.
//
// Each job names its worker: work that needs n helpers always gives them to workers 0 to n-1,
// so only those threads' arenas ever grow, whatever the timing (a job handed to whichever
// worker happened to be idle would in time have grown every arena).
//
// Work that uses the pool never depends on it for progress: the calling thread does whatever
// no worker has taken, so a pool with fewer threads (one failed to start, or all are busy with
// other work) is only slower.
class WorkerPool {
public:
    // Starts a thread running `body`; may throw (std::system_error) when none can be started.
    using StartThread = std::function<std::thread(std::function<void()> body)>;

    // Starts `threads` workers; any that cannot be started are left out.
    explicit WorkerPool(int threads, const StartThread &start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The process's pool for the history codec: one thread fewer than the processors it may use
    // (2 to 8), started on first use and kept until the process ends.
    static WorkerPool &shared();

    // How many workers run.
    int size() const { return int(m_threads.size()); }

    // Queues `job` for worker `worker` (modulo the pool's size); false (and nothing queued)
    // when the pool has no worker.
    bool post(int worker, std::function<void()> job);

    // Calls each(0) .. each(count - 1), spread over the workers and the calling thread, and
    // returns when all calls have returned. The first exception thrown by a call is rethrown
    // here after the others have finished; calls not yet begun by then are skipped.
    void forEach(qsizetype count, const std::function<void(qsizetype)> &each);

private:
    struct Worker {
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
    };

    void run(Worker &worker);

    std::mutex m_lock;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace stillwick
