// Implements platform/system_error_filter.h. POSIX has no system-wide filter
// for uncaught errors: the run-time library reports every one itself.
#include "platform/system_error_filter.h"

void OfferToSystemErrorFilter(const void*) {}
