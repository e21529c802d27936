/*
 * Limits glibc's malloc to one arena shared by all threads.
 */
#include "MemorySettings.h"

#include <malloc.h>

namespace stillwick {

void applyMemorySettings()
{
    mallopt(M_ARENA_MAX, 1);
}

} // namespace stillwick
