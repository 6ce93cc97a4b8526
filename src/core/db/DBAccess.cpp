/*
 * Defines the interface's virtual destructor out of line; implementations release their own
 * resources.
 */
#include "core/db/DBAccess.h"

DBAccess::~DBAccess() = default;
