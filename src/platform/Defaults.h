#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stillwick {

// A typed key-value store for user preferences, one JSON file per named suite.
//
// Values keep their type: booleans, numbers, texts, lists and dictionaries are stored as the
// matching JSON value, and opaque data (for example a compact JSON document) is stored as an
// object {"$data": "<base64>"} so it never reads back as text. Every change is written to disk
// at once, atomically; a suite file that is a symbolic link is written through it. A file that
// does not parse is moved aside ("<file>.corrupt-<instant>", beside the file a link leads to)
// and the suite starts empty; when it cannot be moved, or the file cannot be read at all, changes
// stay in memory for this run, so the user's file is never overwritten.
//
// A write that fails (a full disk, a file kept from being overwritten) keeps the change in
// memory; lastSaveError() says why until a save goes through. Its message names the suite file
// and ends in a plain reason after its last ": ". The next change saves again, and so does
// saveAgain(), which the app calls on a timer and as it quits.
class Defaults {
public:
    static constexpr const char *standardSuiteName = "app.stillwick.Stillwick";

    // The suite file `<folder>/<suiteName>.json`; the folder is created on first write. A new
    // file and the folders made for it are readable by the user alone.
    Defaults(const QString &folder, const QString &suiteName);

    // The standard suite in $XDG_CONFIG_HOME/Stillwick.
    static std::shared_ptr<Defaults> standard();

    QString suiteName() const { return m_suiteName; }
    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    // The stored JSON value as is (data values keep their {"$data": ...} form); Undefined when absent.
    QJsonValue value(const QString &key) const;

    // Typed reads: absent when the key is missing or holds another type.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> intValue(const QString &key) const;    // integral numbers that fit 64 bits
    std::optional<double> doubleValue(const QString &key) const; // any number
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    // Writes fail when the file could not be saved; the value is kept in memory all the same.
    Result<void> set(const QString &key, const QJsonValue &value);
    Result<void> setData(const QString &key, const QByteArray &data);
    Result<void> remove(const QString &key);

    // Calls `changed` after every write that changes the value under `key` (whether or not it
    // reached the file), for as long as the returned handle is kept.
    using Observation = std::shared_ptr<void>;
    [[nodiscard]] Observation observe(const QString &key, std::function<void()> changed);
    // The same for changes of lastSaveError().
    [[nodiscard]] Observation observeSaveError(std::function<void()> changed);

    // Why writes stay in memory (see above); nothing while they reach the file.
    std::optional<Error> protectedFileError() const { return m_protected; }
    // Why the last write did not reach the file; nothing once one has.
    const std::optional<Error> &lastSaveError() const { return m_lastSaveError; }
    // Writes what is in memory when the last write failed. A file kept from being overwritten
    // is written only once nothing is left at its place that could be lost (the broken link or
    // the unreadable file removed); when the file can be read again it stays the user's, and
    // this run's changes stay in memory.
    Result<void> saveAgain();

private:
    struct Observer {
        std::optional<QString> key; // none: the save error
        std::function<void()> changed;
    };
    // Shared with the handles, which may outlive the suite.
    using Observers = std::map<quint64, Observer>;

    void load();
    Result<void> save();
    Result<void> write();
    // Whether a file kept from being overwritten may be written now (see saveAgain()).
    void reconsiderProtection();
    void setLastSaveError(const std::optional<Error> &error);
    Observation addObserver(std::optional<QString> key, std::function<void()> changed);
    void notify(const std::optional<QString> &key);

    QString m_folder;
    QString m_suiteName;
    QString m_path;
    QMap<QString, QJsonValue> m_values;
    std::optional<Error> m_protected;
    std::optional<Error> m_lastSaveError;
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    quint64 m_nextObserver = 0;
};

} // namespace stillwick
