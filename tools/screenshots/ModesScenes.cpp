#include "ModesScenes.h"

#include "DesktopPalettes.h"
#include "TestSupport.h"
#include "blocking/InstalledApps.h"
#include "views/common/Theme.h"
#include "views/modes/AppPickerView.h"
#include "views/modes/ModeEditorView.h"
#include "views/modes/ModesScreenView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QSemaphore>
#include <QWidget>
#include <memory>

namespace stillwick::screenshots {
namespace {

// ---- Modes, the mode editor and the application picker -------------------------------------

QWidget *modesScreen(const QString &state, Context &context)
{
    QList<FocusMode> modes = everydayModes();
    if (state == QLatin1String("longname"))
        modes[0].name = QStringLiteral("Deep work on the quarterly planning document before the review");
    // Longer than its row: it ends in "…" before the buttons.
    if (state == QLatin1String("longername"))
        modes[0].name =
            QStringLiteral("Deep work on the quarterly planning document before the review with the "
                           "whole team");
    context.modes().setModes(modes);
    auto *view = new ModesScreenView(context.modes(), nullptr);
    if (state == QLatin1String("refused")) {
        context.modes().setModes({modes.at(0), modes.at(3)});
        view->model().remove(modes.at(3).id);
    }
    return view;
}

QWidget *modeEditorScreen(const QString &state, Context &)
{
    // The desktop's own palette, light or dark as the picture is, with no placeholder colour of
    // its own, as KDE's: the app and site fields show only their placeholders.
    if (state == QLatin1String("desktop-palette"))
        QApplication::setPalette(test::desktopPalette(Theme::isDark(QGuiApplication::palette())));
    FocusMode mode = everydayModes().at(0);
    if (state == QLatin1String("new"))
        mode = ModesListModel::newModeTemplate();
    if (state == QLatin1String("longname"))
        mode.name = QStringLiteral("Deep work on the quarterly planning document before the review");
    auto *editor = new ModeEditorView(mode, nullptr);
    // "websites": the same, tall enough to show the entries' hints at the bottom of the sheet.
    if (state == QLatin1String("sites") || state == QLatin1String("websites")) {
        editor->model().setSiteEntry(QStringLiteral("https://News.Example.org/today"));
        editor->model().addSite();
        editor->model().setSiteEntry(QStringLiteral("word"));
        editor->model().setManualBundleID(QStringLiteral("kate"));
    }
    editor->setWindowFlags(Qt::Widget);
    // The sheet has a fixed size; the tall pictures let it grow to show every section.
    if (state == QLatin1String("websites") || state == QLatin1String("desktop-palette")) {
        editor->setMinimumSize(0, 0);
        editor->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    return editor;
}

// "extras": a catalogue never read, so the selected ids show as rows of their own; "loading":
// the first scan still running (it ends once the picture is taken), its row over those ids;
// "keys": a catalogue read, two of its apps ticked, the keys on the row between them.
QWidget *appPickerScreen(const QString &state, Context &)
{
    const QStringList selection{QStringLiteral("org.gnome.Evolution"), QStringLiteral("slack"),
                                QStringLiteral("a.very.long.application.identifier.that.does.not.fit")};
    const QString title = QStringLiteral("Apps to block during Deep work");
    if (state == QLatin1String("keys")) {
        auto *catalogue = new InstalledApps([](const QStringList &) {
            return QList<InstalledApp>{
                {QStringLiteral("discord"), QStringLiteral("Discord"), QString(), QString()},
                {QStringLiteral("org.gnome.Evolution"), QStringLiteral("Evolution"), QString(), QString()},
                {QStringLiteral("org.gnome.Maps"), QStringLiteral("Maps"), QString(), QString()},
                {QStringLiteral("slack"), QStringLiteral("Slack"), QString(), QString()},
            };
        });
        auto *picker = new AppPickerView(*catalogue, title, selection.mid(0, 2));
        catalogue->setParent(picker);
        picker->setWindowFlags(Qt::Widget);
        picker->model().appear();
        test::waitUntil([catalogue] { return !catalogue->isLoading(); });
        QCoreApplication::processEvents();
        picker->list()->setCurrentIndex(picker->list()->model()->index(2, 0));
        return picker;
    }
    if (state == QLatin1String("loading")) {
        auto scanMayEnd = std::make_shared<QSemaphore>();
        auto *catalogue = new InstalledApps([scanMayEnd](const QStringList &) {
            scanMayEnd->acquire();
            return QList<InstalledApp>();
        });
        auto *picker = new AppPickerView(*catalogue, title, selection);
        catalogue->setParent(picker);
        QObject::connect(picker, &QObject::destroyed, [scanMayEnd] { scanMayEnd->release(); });
        picker->setWindowFlags(Qt::Widget);
        picker->model().appear();
        return picker;
    }
    static InstalledApps catalogue;
    auto *picker = new AppPickerView(catalogue, title, selection);
    picker->setWindowFlags(Qt::Widget);
    return picker;
}

} // namespace

QList<Screen> modesScreens()
{
    return {
        {QStringLiteral("modes"), &modesScreen},
        {QStringLiteral("mode-editor"), &modeEditorScreen},
        {QStringLiteral("app-picker"), &appPickerScreen},
    };
}

} // namespace stillwick::screenshots
