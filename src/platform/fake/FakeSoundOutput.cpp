#include "FakeSoundOutput.h"

namespace stillwick {

void FakeSoundOutput::play(const QString &name, const QString &filePath)
{
    events.append(QStringLiteral("play:") + name + QLatin1Char(':') + filePath);
    m_sounding.insert(name);
}

void FakeSoundOutput::stop(const QString &name)
{
    events.append(QStringLiteral("stop:") + name);
    m_sounding.remove(name);
}

void FakeSoundOutput::beep()
{
    events.append(QStringLiteral("beep"));
}

} // namespace stillwick
