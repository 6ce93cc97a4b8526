#pragma once

namespace util {

/// Sets the process-wide blank-sorting flag (false until set). Start-up sets it once from the
/// settings (util::loadBlankSortingOption).
void setBlankSorting(bool followsDirection);
/// While false a blank value sorts after every other value in both directions; while true it
/// takes part in the sort direction like any value.
bool isBlankSorting();

} // namespace util
