#pragma once

#include <QNetworkReply>
#include <coroutine>
#include <memory>

namespace stillwick {

// `co_await ReplyFinished{reply}`: resumes exactly once, when the reply finishes or is destroyed.
// A reply aborted while its answer is arriving can emit finished() twice; an awaiter that
// resumes on every emission resumes a coroutine that has already ended. The awaiter holds a
// plain pointer: GCC 12 destroys a braced temporary awaiter twice, harmless only when trivial.
struct ReplyFinished {
    QNetworkReply *reply;

    bool await_ready() const noexcept { return !reply || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto resumed = std::make_shared<bool>(false);
        auto resumeOnce = [handle, resumed] {
            if (!std::exchange(*resumed, true))
                handle.resume();
        };
        QObject::connect(reply, &QNetworkReply::finished, reply, resumeOnce);
        QObject::connect(reply, &QObject::destroyed, resumeOnce);
    }
    void await_resume() const noexcept {}
};

} // namespace stillwick
