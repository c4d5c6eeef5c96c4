// POSIX has no system-wide filter for uncaught errors: the run-time library
// reports every one itself.
#include "system_error_filter.h"

void OfferToSystemErrorFilter(const void*) {}
