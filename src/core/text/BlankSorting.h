#pragma once

class IniFile;

namespace util {

/// Sets the process-wide blank-sorting flag from [OPTION] "BLANKSORTING" (read as a boolean,
/// default false). Start-up calls it once.
void loadBlankSortingOption(const IniFile& settings);
/// While false a blank value sorts after every other value in both directions; while true it
/// takes part in the sort direction like any value.
bool isBlankSorting();

} // namespace util
