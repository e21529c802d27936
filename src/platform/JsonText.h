#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace stillwick::JsonText {

// QJsonDocument::fromJson, except that a text value beginning with U+FEFF keeps it: Qt drops
// that character from the start of every text value, so stored and received texts would read
// back changed. A byte-order mark before the document itself is still accepted.
QJsonDocument parse(const QByteArray &json, QJsonParseError *error = nullptr);

} // namespace stillwick::JsonText
