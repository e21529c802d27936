#include "FakeNetworkReachability.h"

// Everything is inline; this unit carries the meta-object.
