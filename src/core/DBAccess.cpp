/*
 * Defines the DBAccess destructor out of line, with nothing of its own to release.
 */
#include "core/DBAccess.h"

DBAccess::~DBAccess() = default;
