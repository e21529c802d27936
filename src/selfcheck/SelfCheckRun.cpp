/*
 * Calls a list of check functions and keeps a result for each expectation they report, printing it
 * at once in console mode. run() sets the group label before calling a check function, and
 * expect() files the result under that label. report() then turns the collected results into a
 * summary and an exit status. Folders handed out on the way are noted in one list, which
 * removeScratch() empties at the end of a run and again on destruction.
 */
#include "SelfCheckRun.h"

#include "platform/Defaults.h"
#include "sessions/UuidText.h"

#include <QDir>
#include <QUuid>
#include <cstdio>

namespace stillwick {
namespace {

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed line by line, so that the results so far are visible even if a later check crashes
    // or hangs.
    std::fflush(stdout);
}

const QString passedMark = QStringLiteral("  \u2713 ");
const QString failedMark = QStringLiteral("  \u2717 ");

} // namespace

SelfCheckRun::SelfCheckRun(Output output) : m_output(output) {}

SelfCheckRun::~SelfCheckRun()
{
    removeScratch();
}

void SelfCheckRun::run(const QList<Check> &checks)
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    // Another run object may be started from inside a check, so the previous active run is put
    // back at the end instead of null.
    const SelfCheckRun *outer = s_active;
    s_active = this;
    m_results.clear();
    m_failures.clear();
    for (const Check &check : checks) {
        m_group = check.group;
        check.function(*this);
    }
    m_group.clear();
    removeScratch();
    s_active = outer;
    m_isRunning = false;
}

void SelfCheckRun::expect(bool condition, const QString &name)
{
    m_results.append(CheckResult{m_group, name, condition});
    if (!condition)
        m_failures.append(name);
    if (m_output == Output::console)
        print((condition ? passedMark : failedMark) + name);
}

std::shared_ptr<Defaults> SelfCheckRun::scratchDefaults()
{
    const QString uuid = uuidText(QUuid::createUuid());
    const QString folder = scratchFolder();
    return std::make_shared<Defaults>(folder, QStringLiteral("stillwick.selfcheck.") + uuid);
}

QString SelfCheckRun::scratchFolder()
{
    const QString folder =
        QDir::tempPath() + QStringLiteral("/stillwick-selfcheck-") + uuidText(QUuid::createUuid());
    QDir().mkpath(folder);
    m_scratchFolders.append(folder);
    return folder;
}

int SelfCheckRun::report() const
{
    print(QString());
    if (m_failures.isEmpty()) {
        print(QStringLiteral("self-check: %1 checks passed").arg(checkCount()));
        return 0;
    }
    print(QStringLiteral("self-check: %1 of %2 checks FAILED").arg(m_failures.size()).arg(checkCount()));
    for (const QString &name : m_failures)
        print(failedMark + name);
    return 1;
}

void SelfCheckRun::removeScratch()
{
    for (const QString &folder : std::as_const(m_scratchFolders))
        QDir(folder).removeRecursively();
    m_scratchFolders.clear();
}

} // namespace stillwick
