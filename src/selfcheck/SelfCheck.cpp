/*
 * Keeps the table that pairs group names with check functions, and runs it either for the console
 * or silently for a caller that wants the results. Both ways build a SelfCheckRun, pass it through
 * runQuietly with the same table, and then read the outcome from it. While a run lasts, Qt's
 * message handler, which the whole process shares, may be replaced. A silent request made during
 * an active run starts no second one and gets the results that run has so far.
 */
#include "SelfCheck.h"

#include "Checks.h"

namespace stillwick::SelfCheck {

// A group joins the table once its subject exists.
const QList<Check> &suite()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Checks of one group repeat its name in neighbouring rows. The menu bar check is
    // wrapped in a lambda because its name has two overloads and the table needs the one taking
    // only the run.
    static const QList<Check> table{
        {QStringLiteral("Session engine"), checks::transitionTable},
        {QStringLiteral("Timing"), checks::timingMath},
        {QStringLiteral("Session lifecycle"), checks::managerLifecycle},
        {QStringLiteral("Crash recovery"), checks::crashRecovery},
        {QStringLiteral("History file"), checks::storeRoundTrip},
        {QStringLiteral("History file"), checks::storeCorruptionFallback},
        {QStringLiteral("Stats"), checks::statsMath},
        {QStringLiteral("Export"), checks::csvExport},
        {QStringLiteral("Automatic loop"), checks::cycleRules},
        {QStringLiteral("Automatic loop"), checks::cycleCoordination},
        {QStringLiteral("Hiding apps"), checks::hideEnforcement},
        {QStringLiteral("Full-screen screens"), checks::overlayRouting},
        {QStringLiteral("Full-screen screens"), checks::sleepRules},
        {QStringLiteral("Sounds"), checks::soundSettings},
        {QStringLiteral("Modes"), checks::modeRules},
        {QStringLiteral("Modes"), checks::modeStoreRules},
        {QStringLiteral("Installed apps"), checks::installedAppsIndex},
        {QStringLiteral("Menu bar artwork"), [](SelfCheckRun &run) { checks::menuBarArtwork(run); }},
        {QStringLiteral("Websites"), checks::siteMatching},
        {QStringLiteral("Blocking rules"), checks::blockingRules},
        {QStringLiteral("Old history"), checks::legacyHistoryDecoding},
        {QStringLiteral("Diagnostics"), checks::diagnosticsRules},
        {QStringLiteral("Verdale"), checks::verdaleWeekIDs},
        {QStringLiteral("Verdale"), checks::verdaleSegments},
        {QStringLiteral("Verdale"), checks::verdalePayloads},
        {QStringLiteral("Verdale"), checks::verdaleGoogleHandoff},
        {QStringLiteral("Verdale"), checks::verdaleTaskList},
        {QStringLiteral("Verdale"), checks::verdaleSyncTiming},
        {QStringLiteral("Verdale deep links"), checks::verdaleDeepLinkParsing},
        {QStringLiteral("Verdale deep links"), checks::verdaleDeepLinkLength},
        {QStringLiteral("Verdale deep links"), checks::verdalePresencePayload},
        {QStringLiteral("Verdale routing"), checks::verdaleCategories},
        {QStringLiteral("Verdale routing"), checks::verdaleModeRouting},
        {QStringLiteral("Verdale routing"), checks::verdaleSessionLength},
        {QStringLiteral("Verdale routing"), checks::verdaleStartActions},
        {QStringLiteral("Verdale routing"), checks::verdaleRoutingStorage},
    };
    return table;
}

namespace {

// The services' log lines of a run (scratch files, made-up failures) are dropped unless
// STILLWICK_SELFCHECK_LOG asks for them.
void runQuietly(SelfCheckRun &checkRun)
{
    QtMessageHandler previous = nullptr;
    // A variable that is set but empty counts as not asked for. Any other value, even "0", keeps
    // the log lines.
    const bool quiet = qEnvironmentVariableIsEmpty("STILLWICK_SELFCHECK_LOG");
    if (quiet)
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The earlier handler goes back only after the whole table has run. It is touched only if it
    // was replaced, so with logging on the handler is left alone.
    checkRun.run(suite());
    if (quiet)
        qInstallMessageHandler(previous);
}

} // namespace

// The console form: the number that report() gives is handed on unchanged to the caller.
int run()
{
    SelfCheckRun checkRun(SelfCheckRun::Output::console);
    runQuietly(checkRun);
    return checkRun.report();
}

QList<CheckResult> runSilently()
{
    // Has to come before a new run is made. Otherwise a call from within a check would start the
    // whole table again inside the run already going.
    if (const SelfCheckRun *running = SelfCheckRun::active())
        return running->results();
    SelfCheckRun checkRun(SelfCheckRun::Output::silent);
    runQuietly(checkRun);
    return checkRun.results();
}

} // namespace stillwick::SelfCheck
