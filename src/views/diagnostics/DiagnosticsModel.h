#pragma once

#include "shell/Diagnostics.h"
#include "views/common/Theme.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace stillwick {

class AppModel;

// The diagnostics screen without widgets: the header's texts and buttons, the rows with their
// status symbols and fixes, and the actions. The checks, their order and texts are the hub's
// diagnostics service's; the screen starts a run, copies the report and applies a row's fix.
class DiagnosticsModel : public QObject {
    Q_OBJECT
public:
    // How long "Copied" shows after a copy.
    static constexpr double copiedSeconds = 2;

    struct Row {
        QString title;
        QString detail;
        QString symbol;
        ColorRole color = ColorRole::secondary;
        std::optional<DiagnosticFix> fix;
        QString fixTitle; // empty without a fix

        bool operator==(const Row &) const = default;
    };

    struct State {
        QString title;
        QString subtitle; // empty: no second line
        bool showsCopy = false;
        QString copyTitle;
        bool isRunning = false; // the run button shows a spinner and cannot be pressed
        QString runTitle;
        bool showsEmpty = false; // the "Nothing checked yet" view instead of the list
        QString emptyTitle;
        QString emptySymbol;
        QString emptyDescription;
        QList<Row> rows;

        bool operator==(const State &) const = default;
    };

    explicit DiagnosticsModel(AppModel &hub, QObject *parent = nullptr);

    // Puts the text on the clipboard; the view installs the desktop's.
    std::function<void(const QString &)> copyText;

    State state() const;

    // "Run all checks": starts a run; nothing while one is under way.
    void run();
    // "Copy report": the report of the items so far, then "Copied" for 2 seconds.
    void copyReport();
    // A row's button.
    void applyFix(DiagnosticFix fix);

    // What the screen derives, for tests and the screenshots.
    static QString symbol(DiagnosticStatus status);
    static ColorRole color(DiagnosticStatus status);
    static QString fixTitle(DiagnosticFix fix);
    static QString subtitle(bool isRunning, const std::optional<QDateTime> &lastRun, bool hasItems);
    static State state(const QList<DiagnosticItem> &items, bool isRunning,
                       const std::optional<QDateTime> &lastRun, bool copied);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> resetCopied();

    AppModel &m_hub;
    bool m_copied = false;
};

} // namespace stillwick
