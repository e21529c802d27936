/*
 * Turns sound calls into lines of text, and keeps the set of names still sounding beside them.
 */
#include "FakeSoundOutput.h"

namespace stillwick {

Result<void> FakeSoundOutput::play(const QString &name, const QString &filePath)
{
    if (failure)
        return Error{*failure};
    events.append(QStringLiteral("play:") + name + QLatin1Char(':') + filePath);
    m_sounding.insert(name);
    return {};
}

void FakeSoundOutput::stop(const QString &name)
{
    // Recorded even when the name is not sounding or `failure` is set.
    events.append(QStringLiteral("stop:") + name);
    m_sounding.remove(name);
}

Result<void> FakeSoundOutput::beep()
{
    if (failure)
        return Error{*failure};
    events.append(QStringLiteral("beep"));
    return {};
}

} // namespace stillwick
