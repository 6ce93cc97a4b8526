#pragma once
// Moved into its room; this name stays until every branch in flight includes the new path.
#include "records/columns/ColumnChunk.h"
