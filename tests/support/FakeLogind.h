// The fake logind that tests/support/run-with-fake-logind puts on a private system bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <gtest/gtest.h>

namespace stillwick::test {

inline const QString login1 = QStringLiteral("org.freedesktop.login1");
inline const QString login1Path = QStringLiteral("/org/freedesktop/login1");

// Has the fake logind send PrepareForSleep(sleeping).
inline void emitPrepareForSleep(bool sleeping)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        login1, login1Path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
         << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(sleeping))};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
}

} // namespace stillwick::test
