// Implements platform/failure_cause.h for Windows, whose calls leave no
// cause beyond their last-error code.
#include "platform/failure_cause.h"

FailureCause TakeFailureCause() { return {}; }
