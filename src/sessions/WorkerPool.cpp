#include "WorkerPool.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <memory>

namespace stillwick {

WorkerPool::WorkerPool(int threads, const StartThread &start)
{
    threads = std::clamp(threads, 0, 64);
    m_workers.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) {
        Worker &worker = *m_workers.emplace_back(std::make_unique<Worker>());
        auto body = [this, &worker, i] { run(worker, i); };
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

bool WorkerPool::post(std::function<void()> job)
{
    if (m_threads.empty())
        return false;
    std::lock_guard guard(m_lock);
    if (m_idle) {
        const int index = std::countr_zero(m_idle);
        m_idle &= ~(quint64(1) << index);
        Worker &worker = *m_workers[size_t(index)];
        worker.job = std::move(job);
        worker.wake.notify_one();
    } else {
        m_queue.push_back(std::move(job));
    }
    return true;
}

void WorkerPool::run(Worker &worker, int index)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        if (!worker.job && !m_queue.empty()) {
            worker.job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!worker.job) {
            if (m_stopping)
                return;
            m_idle |= quint64(1) << index;
            worker.wake.wait(guard, [&] { return worker.job || m_stopping; });
            if (!worker.job) {
                m_idle &= ~(quint64(1) << index);
                return;
            }
        }
        std::function<void()> job = std::move(worker.job);
        worker.job = nullptr;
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
            post([batch] { batch->work(); });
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
