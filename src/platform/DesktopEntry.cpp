/*
 * Reads .desktop files into DesktopEntry values and works out which program an Exec value starts.
 * applicationFolders() gives the folders to look in, and list() pairs each desktop file of one
 * folder with its id. read() takes such a path and id and passes the text to parse().
 * resolveExecutable() splits a command line and follows its program to a real path. Nothing is
 * cached, so each call looks at the disk again.
 */
#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace stillwick {
namespace {

// String values may carry \s \n \t \r and \\ escapes.
QString unescape(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        // Turns a double backslash into one; an unknown escape loses its backslash and keeps the
        // character.
        default:
            out.append(next);
            break;
        }
    }
    return out;
}

// The locale keys to try for "Name[...]", most specific first.
QStringList localeKeys()
{
    const QString name = QLocale::system().name(); // "de_DE"
    QStringList keys;
    // No keys to try means that parse() matches no Name[...] line.
    if (name.isEmpty() || name == QLatin1String("C"))
        return keys;
    // For de_DE the list becomes de_DE, de; the position is the rank parse() compares.
    keys << name;
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        keys << name.left(underscore);
    return keys;
}

// Splits an Exec value into arguments, honouring double quotes and backslash escapes.
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    // Tells an empty argument from none: prog "" b gives three arguments, because the opening
    // quote sets this without adding a character.
    bool hasToken = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.append(exec.at(++i));
            } else if (c == QLatin1Char('"')) {
                // The argument goes on after the closing quote: a"b c"d is the single argument ab
                // cd.
                inQuotes = false;
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasToken = true;
        } else if (c.isSpace()) {
            if (hasToken)
                args << current;
            current.clear();
            hasToken = false;
        } else {
            // Outside quotes a backslash is an ordinary character and lands here.
            current.append(c);
            hasToken = true;
        }
    }
    // The last argument has no space to end it; one with an unclosed quote is kept as well.
    if (hasToken)
        args << current;
    return args;
}

// Other spellings, such as True or 1, count as false.
bool isTrue(const QString &value)
{
    return value.trimmed() == QLatin1String("true");
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &path, const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Desktop entries are small; anything huge is not one.
    if (file.size() > 1024 * 1024)
        return std::nullopt;
    return parse(file.readAll(), path, id);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &text, const QString &path,
                                                const QString &id)
{
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    const QStringList wanted = localeKeys();
    // Starts one past the last rank, so the first wanted name is taken and later ones must rank
    // better. With de_DE and de wanted, Name[de] sets 1, Name[de_DE] sets 0, and a further
    // Name[de] changes nothing, whatever their order in the file.
    int localizedRank = int(wanted.size());
    bool inMainGroup = false;
    bool sawMainGroup = false;

    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &rawLine : lines) {
        // Trimming also removes the carriage return of files with CRLF line ends.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first [Desktop Entry] group counts; actions and other groups follow it.
            if (sawMainGroup && inMainGroup)
                break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign (-1) and lines with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Cuts at the first equals sign, so Exec=env A=1 prog keeps env A=1 prog whole.
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type")) {
            // A repeated key overwrites the earlier value; for Name[...] the rank decides instead.
            entry.type = value;
        } else if (key == QLatin1String("Name")) {
            entry.name = unescape(value);
        } else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(QLatin1Char(']'))) {
            // Name[de] has 8 characters: from position 5, 8 - 6 = 2 of them are de.
            const QString locale = key.mid(5, key.size() - 6);
            const int rank = int(wanted.indexOf(locale));
            if (rank >= 0 && rank < localizedRank) {
                localizedRank = rank;
                entry.localizedName = unescape(value);
            }
        } else if (key == QLatin1String("Exec")) {
            // Takes off one layer of escapes; splitExec() takes off the quoting layer. Four
            // backslashes inside quotes become two here and one there.
            entry.exec = unescape(value);
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = unescape(value);
        } else if (key == QLatin1String("Icon")) {
            entry.icon = unescape(value);
        } else if (key == QLatin1String("NoDisplay")) {
            entry.noDisplay = isTrue(value);
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = isTrue(value);
        }
    }
    // The group header alone is enough. An entry without Name or Exec is still returned, and the
    // caller has to look at type, hidden and noDisplay.
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

QStringList DesktopEntry::applicationFolders()
{
    QStringList folders;
    for (const QString &base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        // standardLocations() names the user's own folder first, and skipping later repeats keeps
        // that order.
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QList<DesktopEntry::Found> DesktopEntry::list(const QString &folder)
{
    QList<Found> found;
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    // By name, so that everything built on the list is the same whatever order the file
    // system keeps its folders in.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.isDir()) {
            // Goes one level down: kde/foo.desktop gets the id kde-foo, and folders inside kde are
            // not entered.
            const QDir sub(info.filePath());
            const QFileInfoList inner =
                sub.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
            for (const QFileInfo &file : inner)
                found.append({info.fileName() + QLatin1Char('-') + file.completeBaseName(), file.filePath()});
        } else if (info.fileName().endsWith(QLatin1String(".desktop"))) {
            // completeBaseName() cuts at the last dot: org.kde.kate.desktop gives org.kde.kate,
            // where baseName() would give org.
            found.append({info.completeBaseName(), info.filePath()});
        }
    }
    return found;
}

QString DesktopEntry::resolveExecutable(const QString &exec)
{
    QStringList args = splitExec(exec);
    // "env VAR=value program ..." starts program.
    if (!args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("env")) {
        args.removeFirst();
        // For env A=1 B=2 prog --x=3 this stops at prog, so the arguments after it are left alone.
        while (!args.isEmpty() && args.first().contains(QLatin1Char('=')))
            args.removeFirst();
    }
    if (args.isEmpty())
        return {};
    QString program = args.first();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    // Follows symbolic links, and gives an empty text for a path that does not exist, the same
    // answer as for a program not found.
    return QFileInfo(program).canonicalFilePath();
}

} // namespace stillwick
