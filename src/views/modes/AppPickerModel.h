#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace stillwick {

class InstalledApps;
struct InstalledApp;

// The application picker: installed applications filtered by a search text, ticked on and off
// into the caller's list of desktop-entry ids, with the chosen ids the catalogue does not show
// kept as rows of their own. Every change goes to the caller at once through onSelection.
class AppPickerModel : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString name;
        QString icon; // the entry's icon; empty for an extra row
        bool isSelected = false;
        bool isExtra = false;
        bool operator==(const Row &) const = default;
    };

    struct State {
        QString title;
        QString query;
        bool showsClear = false;
        bool showsLoading = false;
        QList<Row> rows;
        QString selectedText;
        bool operator==(const State &) const = default;
    };

    // The chosen ids that the filtered catalogue does not show and that contain the query.
    static QStringList extras(const QStringList &selection, const QList<InstalledApp> &shown,
                              const QString &query);
    // "3 selected".
    static QString selectedText(qsizetype count);
    // The id a picked file stands for: a desktop entry file's id, or for an executable the id of
    // an installed application whose entry starts it. Empty for anything else.
    static QString idForFile(const QString &path, const QList<InstalledApp> &installed);

    AppPickerModel(InstalledApps &apps, const QString &title, const QStringList &selection,
                   QObject *parent = nullptr);

    const State &state() const { return m_state; }
    const QStringList &selection() const { return m_selection; }

    std::function<void(const QStringList &)> onSelection;
    std::function<void()> onClose;

    // Starts a scan when the catalogue is empty and none runs.
    void appear();
    void setQuery(const QString &query);
    void toggle(const QString &id);
    // The files picked with Browse…, in the dialog's order.
    void addFiles(const QStringList &paths);
    void rescan();
    void done();

Q_SIGNALS:
    void changed();

private:
    void update();
    void setSelection(const QStringList &selection);

    InstalledApps &m_apps;
    QStringList m_selection;
    State m_state;
    std::optional<State> m_announced;
};

} // namespace stillwick
