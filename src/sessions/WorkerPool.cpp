#include "WorkerPool.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace stillwick {

WorkerPool::WorkerPool(int threads, const StartThread &start)
{
    for (int i = 0; i < threads; ++i) {
        Worker &worker = *m_workers.emplace_back(std::make_unique<Worker>());
        auto body = [this, &worker] { run(worker); };
        try {
            m_threads.push_back(start ? start(body) : std::thread(body));
        } catch (const std::system_error &) {
            m_workers.pop_back();
            break; // the pool works with the workers it has
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        for (const auto &worker : m_workers)
            worker->wake.notify_one();
    }
    for (std::thread &thread : m_threads)
        thread.join();
}

WorkerPool &WorkerPool::shared()
{
    // Never destroyed: its threads may still be waiting for work while the process exits.
    static WorkerPool *const pool =
        new WorkerPool(int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1);
    return *pool;
}

bool WorkerPool::post(int worker, std::function<void()> job)
{
    if (m_workers.empty())
        return false;
    Worker &target = *m_workers[size_t(worker) % m_workers.size()];
    {
        std::lock_guard guard(m_lock);
        target.jobs.push_back(std::move(job));
    }
    target.wake.notify_one();
    return true;
}

void WorkerPool::run(Worker &worker)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        worker.wake.wait(guard, [&] { return m_stopping || !worker.jobs.empty(); });
        if (worker.jobs.empty())
            return; // stopping
        std::function<void()> job = std::move(worker.jobs.front());
        worker.jobs.pop_front();
        guard.unlock();
        job();
        job = nullptr; // what the job holds goes before the next wait
        guard.lock();
    }
}

void WorkerPool::forEach(qsizetype count, const std::function<void(qsizetype)> &each)
{
    // Shared with the helpers posted below, which may only start after this call returned.
    struct Batch {
        std::mutex lock;
        std::condition_variable idle;
        qsizetype next = 0;
        qsizetype count = 0;
        int running = 0;
        bool closed = false;
        std::exception_ptr error;
        const std::function<void(qsizetype)> *each = nullptr;

        // Takes and runs calls until none is left or the batch is closed.
        void work()
        {
            std::unique_lock guard(lock);
            while (!closed && next < count) {
                const qsizetype i = next++;
                ++running;
                guard.unlock();
                std::exception_ptr thrown;
                try {
                    (*each)(i);
                } catch (...) {
                    thrown = std::current_exception();
                }
                guard.lock();
                --running;
                if (thrown) {
                    if (!error)
                        error = thrown;
                    closed = true;
                }
                if (running == 0)
                    idle.notify_all();
            }
        }
    };
    auto batch = std::make_shared<Batch>();
    batch->count = count;
    batch->each = &each;
    const qsizetype helpers = std::min<qsizetype>(size(), count - 1);
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            post(int(i), [batch] { batch->work(); });
        } catch (const std::bad_alloc &) {
            break; // the calling thread does the rest
        }
    }
    batch->work();
    std::unique_lock guard(batch->lock);
    batch->idle.wait(guard, [&] { return batch->running == 0; });
    // Helpers that start from now on find nothing to do and never touch `each`.
    batch->closed = true;
    if (batch->error)
        std::rethrow_exception(batch->error);
}

} // namespace stillwick
