#include "DevFlags.h"

namespace stillwick {

bool DevFlags::handle(const QStringList &, AppModel &)
{
    return false;
}

} // namespace stillwick
