#pragma once

#include <QByteArray>
#include <QTimeZone>

namespace stillwick::TimeZones {

// Whether `id` names a zone this system knows: one Qt lists, or a zone file of the system's
// time-zone database, which also holds names Qt leaves out of its list ("Etc/UTC", "Etc/GMT+5",
// old links such as "US/Eastern"). A rule of the TZ variable's form ("ABC5") or a path is no
// zone's name.
bool isKnown(const QByteArray &id);

// The zone the system is set to, or UTC when it names none.
QTimeZone system();

} // namespace stillwick::TimeZones
