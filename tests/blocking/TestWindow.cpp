// A tiny X11 client for the workspace tests: one plain window whose WM_CLASS is chosen on
// the command line ("-name <instance>" is Qt's own option; "--class <name>" sets the class,
// which Qt writes with a capital first letter). With "--echo" the text of each key it gets goes to
// standard output as it comes: what the user typed into it.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <cstdio>

namespace {

class Echo : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            std::fputs(qUtf8Printable(static_cast<QKeyEvent *>(event)->text()), stdout);
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QString className;
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--class") == 0 && i + 1 < argc)
            className = QString::fromLocal8Bit(argv[i + 1]);
        echo = echo || qstrcmp(argv[i], "--echo") == 0;
    }
    if (!className.isEmpty())
        QCoreApplication::setApplicationName(className);
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("test window ") + className);
    window.setWindowTitle(className);
    window.resize(240, 120);
    Echo echoKeys;
    if (echo)
        window.installEventFilter(&echoKeys);
    window.show();
    return app.exec();
}
