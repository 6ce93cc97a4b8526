/*
 * Hands out writable pointers into the stored palette or into its separate reversed copy, so a
 * write through one does not reach the other.
 */
#include "core/desktop/ColorLut.h"

#include <algorithm>
#include <cassert>

ColorLutEntry* ColorLut::getEntry(int index, bool reversed) {
    assert(index >= 0 && index < kEntryCount);
    if (!reversed) {
        return m_entries.data() + index;
    }
    if (!m_reversed) {
        m_reversed = std::make_unique<Entries>();
        std::reverse_copy(m_entries.begin(), m_entries.end(), m_reversed->begin());
    }
    return m_reversed->data() + index;
}
