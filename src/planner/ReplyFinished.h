#pragma once

#include "platform/Coroutines.h"

#include <QNetworkReply>

namespace stillwick {

// `co_await replyFinished(reply)`: resumes exactly once, when the reply finishes or is destroyed.
// A reply aborted while its answer is arriving can emit finished() twice; an awaiter that
// resumes on every emission resumes a coroutine that has already ended.
inline Completion::Awaiter replyFinished(QNetworkReply *reply)
{
    Completion finished;
    if (!reply || reply->isFinished())
        finished.complete(Wake::now);
    else
        finished.completeOn(reply, &QNetworkReply::finished, Wake::now);
    return finished.wait();
}

} // namespace stillwick
