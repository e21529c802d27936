#pragma once

#include "platform/SoundOutput.h"
#include "platform/Workspace.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/FocusMode.h"
#include "shell/AppModel.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace stillwick::test {

// The fake desktop with a journal of hides and unhides, for the orders a test asserts.
class JournalWorkspace final : public Workspace {
    Q_OBJECT
public:
    JournalWorkspace(FakeWorkspace &inner, std::function<void(const QString &)> note)
        : m_inner(inner), m_note(std::move(note))
    {
        connect(&m_inner, &Workspace::applicationActivated, this, &Workspace::applicationActivated);
    }

    bool isSupported() const override { return m_inner.isSupported(); }
    QString unsupportedReason() const override { return m_inner.unsupportedReason(); }
    std::optional<RunningApplication> frontmostApplication() const override
    {
        return m_inner.frontmostApplication();
    }
    QList<RunningApplication> runningApplications(const QString &id) const override
    {
        return m_inner.runningApplications(id);
    }
    QList<WorkspaceApplication> applications() const override { return m_inner.applications(); }
    void hide(const QString &id) override
    {
        m_note(QStringLiteral("hide:") + id);
        m_inner.hide(id);
    }
    void unhide(const QString &id) override
    {
        m_note(QStringLiteral("unhide:") + id);
        m_inner.unhide(id);
    }
    bool isHidden(const QString &id) const override { return m_inner.isHidden(id); }

private:
    FakeWorkspace &m_inner;
    std::function<void(const QString &)> m_note;
};

// Sounds into the journal, then into the fake.
class JournalSoundOutput final : public SoundOutput {
public:
    JournalSoundOutput(FakeSoundOutput &inner, std::function<void(const QString &)> note)
        : m_inner(inner), m_note(std::move(note))
    {
    }
    Result<void> play(const QString &name, const QString &filePath) override
    {
        m_note(QStringLiteral("sound:") + name);
        return m_inner.play(name, filePath);
    }
    void stop(const QString &name) override { m_inner.stop(name); }
    Result<void> beep() override
    {
        m_note(QStringLiteral("beep"));
        return m_inner.beep();
    }

private:
    FakeSoundOutput &m_inner;
    std::function<void(const QString &)> m_note;
};

// The hub over fake seams, its history a real file in a folder of its own: data, config and
// runtime folders are this fixture's, for as long as it lives.
class HubHome {
public:
    HubHome();
    ~HubHome();
    HubHome(const HubHome &) = delete;
    HubHome &operator=(const HubHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString historyPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousDataHome;
};

class Hub {
public:
    Hub();
    ~Hub();

    // Builds the hub (again, after destroying the one before); on the given notifications
    // instead of the fake when there are some.
    AppModel &build(Notifications *notifications = nullptr);
    AppModel &hub() { return *m_hub; }
    void destroy() { m_hub.reset(); }

    // Records every callback of the engine and the sleep monitor, the notification service's
    // two callbacks, and the hub's and loop's published changes, wrapping what the hub wired.
    void recordCallbacks();
    void note(const QString &entry) { journal.append(probe ? entry + probe() : entry); }

    HubHome home;
    FakePlatform fakes;
    JournalWorkspace workspace;
    JournalSoundOutput sounds;
    QStringList journal;
    // Appended to every journal entry while set: what the test wants to see at each step.
    std::function<QString()> probe;

private:
    std::unique_ptr<AppModel> m_hub;
};

// A new mode (test::mode) with the given app rule and blocked websites.
FocusMode testMode(const QString &name, ModeKind kind, qint64 minutes = 25, AppRule rule = AppRule::off,
                   const QStringList &apps = {}, const QStringList &sites = {});

} // namespace stillwick::test
