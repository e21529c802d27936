/*
 * Compile-time tables tie each JSON member name of a history record to a small number, and name
 * the members a record must have. While reading, findKey() turns a name from the text into its
 * number, bit() turns the number into a mask bit, and keyName() goes back from number to name. A
 * RecordKeys value bundles one record's table with its required mask, so the same lookups serve
 * all the record kinds.
 */
#pragma once

#include <QtGlobal>
#include <string_view>

namespace stillwick::historykeys {

// The members the history reader knows, by record. A key's number is its bit in the mask of
// members a record has been given.
enum RootKey { rSchemaVersion, rSessions, rSkips };
// Numbers run from 0 in declaration order, so these 19 members take bits 0 to 18. The masks are
// quint32: a record can grow to 32 members before bit(), RecordKeys::required and the reader's
// mask of seen members must widen.
enum SessionKey {
    sDistractions,
    sEndedAt,
    sFocusedDuration,
    sId,
    sLastSeenAt,
    sLinks,
    sModeID,
    sModeKind,
    sModeName,
    sPauseIntervals,
    sPlannedDuration,
    sStartedAt,
    sStatus,
    sType,
    sVerdaleRejectedAt,
    sVerdaleRejectionMessage,
    sVerdaleSyncedAt,
    sVerdaleUID,
    sWasInterrupted,
};
// Numbers restart at 0 for each record: pStart, sDistractions and rSchemaVersion are all 0. A
// number or mask therefore means something only together with the table of its own record.
enum PauseKey { pStart, pEnd };
enum DistractionKey { dAppName, dBundleIdentifier, dId, dSessionID, dSite, dTimestamp };
enum LinkKey {
    lCategoryID,
    lEndedAt,
    lHabitID,
    lId,
    lKind,
    lMasterID,
    lRejectedAt,
    lRejectionMessage,
    lStartedAt,
    lSyncedAt,
    lTaskID,
    lTitle,
    lUid
};
enum SkipKey { kId, kTimestamp };

struct KeyName {
    // Must view a whole string literal, because keyName() hands out data() as a terminated C
    // string.
    std::string_view name;
    int key;
};

// A record's keys with the members it cannot do without.
struct RecordKeys {
    // Borrowed, not owned: the array has to outlive this value, as the namespace-scope tables
    // below do.
    const KeyName *names;
    int count;
    quint32 required;
};

constexpr quint32 bit(int key)
{
    // `key` must be 0 to 31. The -1 that findKey() gives for an unknown member has to be sorted
    // out before it gets here, since a negative shift is undefined.
    return quint32(1) << key;
}

inline constexpr KeyName rootNames[] = {
    {"schemaVersion", rSchemaVersion}, {"sessions", rSessions}, {"skips", rSkips}};
// Each entry carries its own number, so the order of the rows is free; a new member needs both an
// enumerator and a row here, or findKey() reports it as unknown.
inline constexpr KeyName sessionNames[] = {
    {"distractions", sDistractions},
    {"endedAt", sEndedAt},
    {"focusedDuration", sFocusedDuration},
    {"id", sId},
    {"lastSeenAt", sLastSeenAt},
    {"links", sLinks},
    {"modeID", sModeID},
    {"modeKind", sModeKind},
    {"modeName", sModeName},
    {"pauseIntervals", sPauseIntervals},
    {"plannedDuration", sPlannedDuration},
    {"startedAt", sStartedAt},
    {"status", sStatus},
    {"type", sType},
    {"verdaleRejectedAt", sVerdaleRejectedAt},
    {"verdaleRejectionMessage", sVerdaleRejectionMessage},
    {"verdaleSyncedAt", sVerdaleSyncedAt},
    {"verdaleUID", sVerdaleUID},
    {"wasInterrupted", sWasInterrupted},
};
inline constexpr KeyName pauseNames[] = {{"start", pStart}, {"end", pEnd}};
inline constexpr KeyName distractionNames[] = {{"appName", dAppName}, {"bundleIdentifier", dBundleIdentifier},
                                               {"id", dId},           {"sessionID", dSessionID},
                                               {"site", dSite},       {"timestamp", dTimestamp}};
inline constexpr KeyName linkNames[] = {{"categoryID", lCategoryID},
                                        {"endedAt", lEndedAt},
                                        {"habitID", lHabitID},
                                        {"id", lId},
                                        {"kind", lKind},
                                        {"masterID", lMasterID},
                                        {"rejectedAt", lRejectedAt},
                                        {"rejectionMessage", lRejectionMessage},
                                        {"startedAt", lStartedAt},
                                        {"syncedAt", lSyncedAt},
                                        {"taskID", lTaskID},
                                        {"title", lTitle},
                                        {"uid", lUid}};
inline constexpr KeyName skipNames[] = {{"id", kId}, {"timestamp", kTimestamp}};

template <size_t N> constexpr RecordKeys record(const KeyName (&names)[N], quint32 required)
{
    // The count comes from the array type, so adding a row to a table cannot leave it stale.
    return {names, int(N), required};
}

inline constexpr RecordKeys rootKeys = record(rootNames, bit(rSchemaVersion) | bit(rSessions) | bit(rSkips));
// The mask is bits 3, 10, 11, 12 and 13, or 0x3C08. A session without "endedAt" still meets it.
inline constexpr RecordKeys sessionKeys =
    record(sessionNames, bit(sId) | bit(sType) | bit(sStatus) | bit(sStartedAt) | bit(sPlannedDuration));
// "end" is left out, so a pause that has started but not ended meets the mask.
inline constexpr RecordKeys pauseKeys = record(pauseNames, bit(pStart));
inline constexpr RecordKeys distractionKeys = record(
    distractionNames, bit(dId) | bit(dSessionID) | bit(dTimestamp) | bit(dBundleIdentifier) | bit(dAppName));
inline constexpr RecordKeys linkKeys =
    record(linkNames, bit(lId) | bit(lKind) | bit(lTitle) | bit(lStartedAt));
inline constexpr RecordKeys skipKeys = record(skipNames, bit(kId) | bit(kTimestamp));

// The key named exactly `name`, or -1 for a member the record does not declare.
constexpr int findKey(const RecordKeys &keys, std::string_view name)
{
    for (int i = 0; i < keys.count; ++i) {
        // Compares length and bytes, so `name` needs no terminator and case matters: "ID" does not
        // find "id".
        if (keys.names[i].name == name)
            return keys.names[i].key;
    }
    return -1;
}

// The name of `key` (a literal, so also terminated), "?" for none.
constexpr const char *keyName(const RecordKeys &keys, int key)
{
    for (int i = 0; i < keys.count; ++i) {
        if (keys.names[i].key == key)
            return keys.names[i].name.data();
    }
    // Reached for -1 too, the value a frame holds before its first key, so a message can be built
    // at that point.
    return "?";
}

} // namespace stillwick::historykeys
