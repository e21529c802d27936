#pragma once

#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "platform/fake/FakePlatform.h"

namespace stillwick::test {

// A sign-in an earlier run left: the refresh token in the keyring and the account in the
// preferences.
inline void leaveSignIn(FakePlatform &fakes, const QString &token = QStringLiteral("token"))
{
    fakes.secretStore.write(QString::fromLatin1(KeychainStore::verdaleService),
                            QString::fromLatin1(KeychainStore::refreshTokenAccount), token);
    fakes.defaults->set(QString::fromLatin1(VerdaleAuth::uidKey), QStringLiteral("uid-ada"));
}

} // namespace stillwick::test
