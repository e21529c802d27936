#pragma once

#include <QJsonObject>
#include <QString>

// What the planner service accepts as the body of each write, key by key. Each check returns
// why a body breaks its contract (the first reason found), or an empty text when it keeps it.
namespace contracts {

// POST /planner/sessions: one row of finished focused time.
QString sessionRow(const QJsonObject &body);
// PUT /planner/focus/live: this device's live record.
QString liveRecord(const QJsonObject &body);
// POST /planner/focus/devices.
QString deviceRegistration(const QJsonObject &body);
// PUT /habits/<id>/entry: the day's entry of a habit.
QString habitEntry(const QJsonObject &body);

} // namespace contracts
