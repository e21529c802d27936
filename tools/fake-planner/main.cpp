// fake-planner: a local stand-in for the planner service and its identity provider.
#include "FakePlanner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>

// Turns the command line into a configured planner, then serves until the event loop ends.
// Arguments that cannot be used end the program with 2, and a failure to listen ends it with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-planner"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local planner API (under /api), identity provider (/v1/...) and desktop sign-in page "
        "(/desktop-auth) on 127.0.0.1, in memory. Control requests live under /_control/."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption keyOption(QStringLiteral("api-key"),
                                       QStringLiteral("The identity provider's API key."),
                                       QStringLiteral("key"), QStringLiteral("fake-api-key"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("An account, as email:password (repeatable)."),
                                        QStringLiteral("email:password"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
                                            QStringLiteral("Seconds an ID token stays valid."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("A JSON file with \"planner\", \"habits\" and \"categories\"."),
        QStringLiteral("file"));
    const QCommandLineOption failOption(
        QStringLiteral("fail"),
        QStringLiteral("A failure to play: PATH=KIND[:N], KIND one of 401, 429, 500, drop, slow<ms>; "
                       "N times (default 1, -1 for ever)."),
        QStringLiteral("rule"));
    parser.addOptions({portOption, keyOption, userOption, lifetimeOption, seedOption, failOption});
    // Prints the help or reports an unknown option and exits by itself, so the code below sees
    // only options that parsed.
    parser.process(app);

    FakePlanner::Options options;
    options.port = quint16(parser.value(portOption).toUInt());
    options.apiKey = parser.value(keyOption);
    options.tokenLifetime = parser.value(lifetimeOption).toDouble();
    for (const QString &user : parser.values(userOption)) {
        const qsizetype colon = user.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "fake-planner: --user wants email:password\n");
            return 2;
        }
        options.users.append({user.left(colon), user.mid(colon + 1)});
    }

    // The planner takes its own copy of the options, so the accounts must be complete by now.
    FakePlanner planner(options);
    if (parser.isSet(seedOption)) {
        QFile file(parser.value(seedOption));
        // A file that cannot be opened and one that does not parse both leave a document that is
        // no object, so one message covers both.
        const QJsonDocument seed =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (!seed.isObject()) {
            std::fprintf(stderr, "fake-planner: %s is not a JSON object\n",
                         qPrintable(parser.value(seedOption)));
            return 2;
        }
        planner.loadSeed(seed.object());
    }
    for (const QString &rule : parser.values(failOption)) {
        // The last equals sign splits, so a path may contain others. "/api/a=b=429:2" becomes the
        // path "/api/a=b", the kind "429" and two times. The method stays empty, so the rule
        // matches any method.
        const qsizetype equals = rule.lastIndexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "fake-planner: --fail wants PATH=KIND[:N]\n");
            return 2;
        }
        FakePlanner::Fault fault;
        fault.path = rule.left(equals);
        QString kind = rule.mid(equals + 1);
        // The count is cut off before the kind is looked at, so that only digits follow "slow"
        // below. "slow250:3" gives three times, a delay of 250 ms and the kind "slow". Without a
        // colon the count stays at its default of 1.
        if (const qsizetype colon = kind.indexOf(QLatin1Char(':')); colon > 0) {
            fault.times = kind.mid(colon + 1).toInt();
            kind = kind.left(colon);
        }
        if (kind.startsWith(QLatin1String("slow"))) {
            fault.delayMs = kind.mid(4).toInt();
            kind = QStringLiteral("slow");
        }
        fault.kind = kind;
        planner.addFault(fault);
    }
    // Listening comes last, so that even the first request meets the seed and the faults.
    if (!planner.listen()) {
        std::fprintf(stderr, "fake-planner: cannot listen on 127.0.0.1:%u\n", unsigned(options.port));
        return 1;
    }
    std::printf("fake-planner listening on %s\n", qPrintable(planner.origin()));
    // Output to a pipe is buffered in blocks and the event loop does not return while serving, so
    // without the flush a program waiting for this line could wait for ever.
    std::fflush(stdout);
    return app.exec();
}
