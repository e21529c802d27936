/*
 * Makes the folder when it is missing, then judges it by type, owner and write bits, failing at
 * the first that does not fit.
 */
#include "PrivateSocketFolder.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace stillwick {

Result<void> PrivateSocketFolder::check(const QString &folder)
{
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return Error{QStringLiteral("cannot create %1").arg(folder)};
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to a folder fails.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error{QStringLiteral("%1 is not a folder").arg(folder)};
    if (info.st_uid != geteuid())
        return Error{QStringLiteral("%1 belongs to another user").arg(folder)};
    // Mode 0755 passes, 0775 does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Error{QStringLiteral("%1 is writable by other users").arg(folder)};
    return {};
}

} // namespace stillwick
