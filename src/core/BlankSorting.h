#pragma once

namespace util {

/// Whether blank values take part in the sort direction (last ascending, first descending)
/// instead of sorting after every other value in both directions. False until set.
bool isBlankSorting();
/// Stores the option; start-up sets it once from the common settings.
void setBlankSorting(bool on);

} // namespace util
