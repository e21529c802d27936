#include "FakeSleepWakeSource.h"

// Everything is inline; this unit carries the meta-object.
