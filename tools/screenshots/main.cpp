// Renders every scenario of Scenarios.cpp offscreen to PNG with a fixed look: Fusion, DejaVu
// Sans at 13 px, Liberation Sans digits, the fixed light and dark palettes, Adwaita symbols,
// animations off, English (United States), UTC and a fixed clock. See README.md.
#include "FullFileSystem.h"
#include "KeyboardFocus.h"
#include "Scenarios.h"
#include "views/common/Keyboard.h"
#include "views/common/Motion.h"
#include "views/common/Theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>

using namespace stillwick;
using namespace stillwick::screenshots;

namespace {

QString fileName(const Scenario &scenario, bool dark, int scale)
{
    return QStringLiteral("%1-%2-%3@%4x.png")
        .arg(scenario.screen, scenario.state, dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(scale);
}

bool selected(const Scenario &scenario, const QString &only)
{
    return only.isEmpty() || QString(scenario.screen + QLatin1Char('-') + scenario.state).contains(only);
}

// What the window's repaints, whole and partial, left in its backing store: offscreen, the
// screen. (The platform's own grab of a window cuts it to its size in logical pixels.)
QImage onScreen(QWidget &window)
{
    QPaintDevice *device = window.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        return window.grab().toImage();
    const qreal ratio = window.devicePixelRatioF();
    QImage image =
        static_cast<QImage *>(device)->copy(QRect(QPoint(), (QSizeF(window.size()) * ratio).toSize()));
    image.setDevicePixelRatio(ratio);
    return image;
}

// Renders the scenarios of one scale; QT_SCALE_FACTOR is set for this process.
int renderScale(int scale, const QString &out, const QString &only)
{
    const QList<Screen> all = screens();
    Context context;
    // The focus ring of the states that bring the keys onto a control, as the app has it.
    Keyboard::install();
    int failures = 0;
    for (const Scenario &scenario : scenarios()) {
        if (!scenario.scales.contains(scale) || !selected(scenario, only))
            continue;
        const auto screen =
            std::find_if(all.begin(), all.end(), [&](const Screen &s) { return s.name == scenario.screen; });
        if (screen == all.end()) {
            std::fprintf(stderr, "screenshots: no screen named %s\n", qPrintable(scenario.screen));
            ++failures;
            continue;
        }
        for (bool dark : scenario.darkness) {
            Theme::installFixed(dark);
            // A fixed backdrop under translucent surfaces: grab() keeps alpha.
            QWidget backdrop;
            backdrop.setAutoFillBackground(true);
            const QString state = scenario.focus.isEmpty()
                                      ? scenario.state
                                      : scenario.state.section(QStringLiteral("-focus-"), 0, 0);
            QWidget *content = screen->build(state, context);
            if (!content) {
                std::fprintf(stderr, "screenshots: skipped %s\n",
                             qPrintable(fileName(scenario, dark, scale)));
                continue;
            }
            content->setParent(&backdrop);
            const int width = scenario.size.width();
            const int height = scenario.size.height() > 0
                                   ? scenario.size.height()
                                   : (content->hasHeightForWidth() ? content->heightForWidth(width)
                                                                   : content->sizeHint().height());
            backdrop.resize(width, height);
            content->setGeometry(0, 0, width, height);
            backdrop.show();
            QApplication::processEvents();
            // A second pass settles layouts that depend on the first one's sizes.
            if (scenario.size.height() <= 0 && content->sizeHint().height() != height) {
                backdrop.resize(width, content->sizeHint().height());
                content->setGeometry(0, 0, width, content->sizeHint().height());
                QApplication::processEvents();
            }
            // What the last pass queued (a scroll area's page fitting itself to a viewport that
            // lost its scroll bar) is done before the picture.
            QApplication::processEvents();
            if (!scenario.focus.isEmpty()) {
                QWidget *control = backdrop.findChild<QWidget *>(scenario.focus);
                if (!control || !test::tabTo(control)) {
                    std::fprintf(stderr, "screenshots: %s: Tab does not reach %s\n",
                                 qPrintable(fileName(scenario, dark, scale)), qPrintable(scenario.focus));
                    ++failures;
                    continue;
                }
                QApplication::processEvents();
            }
            const QString path = out + QLatin1Char('/') + fileName(scenario, dark, scale);
            QImage picture;
            if (const std::function<void()> moment = takeMoment(content)) {
                moment();
                // What it posted (layouts that settle in a few passes) reaches the screen at once;
                // the animations' time stands still.
                for (int pass = 0; pass < 3; ++pass)
                    QApplication::processEvents();
                picture = onScreen(backdrop);
            } else {
                picture = backdrop.grab().toImage();
            }
            // The next pictures show no ring unless they ask for one: a Tab, or a prompt, which
            // shows it as it takes the keyboard.
            test::usePointer();
            if (!picture.save(path)) {
                std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread: the small file systems of the failed-save states are this process's.
    test::enterPrivateMountNamespace();
    // What the hubs keep in the runtime folder (a run kept aside) stays in scratch.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    // Only what this tool says: no desktop font, palette or scale of the machine it runs on.
    qunsetenv("QT_FONT_DPI");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    // The app's own sounds and artwork from the source tree, wherever the tool was built.
    qputenv("STILLWICK_DATA_DIR", STILLWICK_SOURCE_DIR "/resources");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders Stillwick's screens to PNG."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
                                       QStringLiteral("folder"), QStringLiteral("screenshots"));
    const QCommandLineOption onlyOption(QStringLiteral("only"),
                                        QStringLiteral("Only scenarios whose screen-state contains this."),
                                        QStringLiteral("text"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the scenarios."));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"), QStringLiteral("Render one scale only (1 or 2)."), QStringLiteral("n"));
    parser.addOptions({outOption, onlyOption, listOption, scaleOption});

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.process(arguments);
    const QString out = QDir(parser.value(outOption)).absolutePath();
    const QString only = parser.value(onlyOption);

    if (parser.isSet(listOption)) {
        for (const Scenario &scenario : scenarios()) {
            for (bool dark : scenario.darkness)
                for (int scale : scenario.scales)
                    if (selected(scenario, only))
                        std::printf("%s\n", qPrintable(fileName(scenario, dark, scale)));
        }
        return 0;
    }

    if (!parser.isSet(scaleOption)) {
        // Each scale in a process of its own: Qt takes the scale factor only at start-up.
        QDir().mkpath(out);
        int status = 0;
        for (int scale : {1, 2}) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList childArguments{QStringLiteral("--scale"), QString::number(scale),
                                       QStringLiteral("--out"), out};
            if (!only.isEmpty())
                childArguments << QStringLiteral("--only") << only;
            child.start(QString::fromLocal8Bit(argv[0]), childArguments);
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0)
                status = 1;
        }
        return status;
    }

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Motion::setEnabled(false);
    return renderScale(parser.value(scaleOption).toInt(), out, only);
}
