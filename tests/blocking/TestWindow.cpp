// A tiny X11 client for the workspace tests: one plain window whose WM_CLASS is chosen on
// the command line ("-name <instance>" is Qt's own option; "--class <name>" sets the class,
// which Qt writes with a capital first letter).
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QString className;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--class") == 0)
            className = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (!className.isEmpty())
        QCoreApplication::setApplicationName(className);
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("test window ") + className);
    window.setWindowTitle(className);
    window.resize(240, 120);
    window.show();
    return app.exec();
}
