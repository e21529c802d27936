#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace stillwick {

class Defaults;
class SelfCheckRun;

struct CheckResult {
    QString group;
    QString name;
    bool passed = false;

    QString id() const { return group + QLatin1Char('/') + name; }
    bool operator==(const CheckResult &) const = default;
};

// One row of the suite: a check function and the label of the group it belongs to.
struct Check {
    QString group;
    std::function<void(SelfCheckRun &)> function;
};

// One run of the built-in checks. It records every check and hands the checks their scratch
// settings and folders, which it removes when the run ends: the console and the diagnostics
// screen can each run the suite as often as they like and leave nothing behind. Main thread only.
class SelfCheckRun {
public:
    enum class Output {
        silent,  // results only
        console, // a line per check on standard output as it is recorded
    };

    explicit SelfCheckRun(Output output = Output::silent);
    // Removes what the checks left, should the run have been left half-way.
    ~SelfCheckRun();
    SelfCheckRun(const SelfCheckRun &) = delete;
    SelfCheckRun &operator=(const SelfCheckRun &) = delete;

    // Runs the checks in order, each under its group's label, then removes the scratch settings
    // and folders. Starts afresh every time; a call from inside the run changes nothing.
    void run(const QList<Check> &checks);
    // Records one check; a failed check never stops the run.
    void expect(bool condition, const QString &name);
    // A fresh, empty settings suite that no other call shares.
    std::shared_ptr<Defaults> scratchDefaults();
    // A new empty folder "stillwick-selfcheck-<UUID>" under the temporary folder.
    QString scratchFolder();
    // Prints a blank line and the summary (then the failed names again); returns the exit status.
    int report() const;

    const QList<CheckResult> &results() const { return m_results; }
    // Names of the failed checks, in the order they failed.
    const QStringList &failures() const { return m_failures; }
    int checkCount() const { return int(m_results.size()); }
    bool isRunning() const { return m_isRunning; }
    // The run under way in this process, if any.
    static const SelfCheckRun *active() { return s_active; }

private:
    void removeScratch();

    static inline const SelfCheckRun *s_active = nullptr;

    Output m_output;
    bool m_isRunning = false;
    QString m_group;
    QList<CheckResult> m_results;
    QStringList m_failures;
    QStringList m_scratchFolders;
};

} // namespace stillwick
