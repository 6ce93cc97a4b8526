/*
 * Holds lookup tables built from DICOM LUT items or raw 256-entry records. build keeps two forms:
 * m_table, spread over the full index range of the bit depth and read by lookup8 and lookup16, and
 * m_entries, the entries as given and read by lookupValue relative to the first mapped value. The
 * source bytes are borrowed only while build runs. OpacityList holds such tables by raw pointer
 * and deletes them only when it owns them.
 */
#include "image/OpacityData.h"

#include <algorithm>
#include <cmath>

#include "dicom/SFElementBase.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"

// Past the first check a failure leaves the descriptive fields already changed but the tables not
// rebuilt, so the two factories below drop the object when this gives false.
bool OpacityData::build(int entryCount, int firstMapped, int bits, const std::uint8_t* data,
                        std::size_t length, const std::string& explanation) {
    if (entryCount <= 0 || bits <= 0)
        return false;
    m_explanation = explanation;
    m_kind = 1;
    m_entryCount = entryCount;
    m_bits = bits;
    // Kept as 16 bits without a sign: -1000 is stored as 64536, and lookupValue can turn it back.
    m_firstMapped = static_cast<std::uint16_t>(firstMapped);
    m_scale = 1.0;
    // Has to come before the shift below, which sizes the table from the bit depth.
    if (bits > 16)
        return false;
    const std::size_t bytesPerEntry = bits <= 8 ? 1 : 2;
    if (!data || length < bytesPerEntry * static_cast<std::size_t>(entryCount))
        return false;
    const int size = 1 << bits;
    // Sized by bit depth, not by entry count: 12 bits take 4096 two-byte slots, 8192 bytes, even
    // when fewer entries are given.
    m_table.assign(bytesPerEntry * static_cast<std::size_t>(size), 0);
    // From here until the pointer is reset, dataEntry and entryValue read the caller's bytes.
    m_data = data;
    m_dataLength = length;
    const int limit = size - 1;
    m_entries.resize(static_cast<std::size_t>(entryCount));
    for (int i = 0; i < entryCount; ++i)
        m_entries[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(std::min(int{dataEntry(i)}, limit));
    for (int j = 0; j < size; ++j) {
        const double scaled = std::trunc(entryValue(j) * m_scale);
        const int value = scaled >= size ? limit : static_cast<int>(scaled);
        if (bytesPerEntry == 1) {
            m_table[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(value);
        } else {
            // Low byte first, as tableEntry reads it back: 0x0123 is stored as 23, 01.
            m_table[2 * static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(value & 0xFF);
            m_table[2 * static_cast<std::size_t>(j) + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    // The bytes belong to the caller and may be gone after this call, so the pointer is not kept.
    m_data = nullptr;
    m_dataLength = 0;
    return true;
}

// Usable only while build has m_data set. For 256 entries, 512 bytes are read as words and 256
// bytes as single bytes.
std::uint16_t OpacityData::dataEntry(int index) const {
    const auto i = static_cast<std::size_t>(index);
    // LUT Data holds 16-bit words; an 8-bit LUT whose data has fewer than two bytes per entry
    // carries one byte per entry, and is read so rather than past its end.
    if (m_dataLength >= 2 * static_cast<std::size_t>(m_entryCount))
        return static_cast<std::uint16_t>(m_data[2 * i] | (m_data[2 * i + 1] << 8));
    return m_data[i];
}

// Indexes outside the mapped range take the nearest end. With first mapped 100 and 50 entries, j
// 90 gives entry 0, j 120 entry 20 and j 200 entry 49.
std::uint16_t OpacityData::entryValue(int j) const {
    int index;
    if (j <= m_firstMapped)
        index = 0;
    else if (j >= m_firstMapped + m_entryCount)
        index = m_entryCount - 1;
    else
        index = j - m_firstMapped;
    const int limit = (1 << m_bits) - 1;
    const int value = m_data ? dataEntry(index) : tableEntry(index);
    return static_cast<std::uint16_t>(value > limit ? limit : value);
}

// Gives 0 for an index outside the table, so lookups on a cleared object stay within bounds.
std::uint16_t OpacityData::tableEntry(int j) const {
    if (j < 0)
        return 0;
    const auto i = static_cast<std::size_t>(j);
    if (m_bits <= 8)
        return i < m_table.size() ? m_table[i] : 0;
    return 2 * i + 1 < m_table.size() ? static_cast<std::uint16_t>(m_table[2 * i] | (m_table[2 * i + 1] << 8))
                                      : 0;
}

std::uint8_t OpacityData::lookup8(std::uint8_t v) const {
    if (m_bits == 8)
        return static_cast<std::uint8_t>(tableEntry(v));
    // The 8-bit input is spread over the entries: with 4096 entries, 128 reads index 2048. The
    // minimum keeps the index inside the table when the entry count exceeds the bit depth's range.
    if (m_bits > 8 && m_bits <= 16)
        return static_cast<std::uint8_t>(tableEntry(std::min(v * m_entryCount / 256, (1 << m_bits) - 1)) &
                                         0xFF);
    return 0;
}

std::uint16_t OpacityData::lookup16(std::uint16_t v, int inputBits) const {
    if (m_bits < 1 || m_bits > 16 || inputBits < 1 || inputBits > 16 || m_entryCount <= 0)
        return 0;
    const int last = (1 << m_bits) - 1;
    // A value above the table (a stored value above the LUT's range, or a negative one read as
    // unsigned) takes the last entry; a byte table is read as bytes whatever bits it is asked for.
    if (inputBits == m_bits)
        return tableEntry(std::min(int{v}, last));
    if (m_bits < 8)
        return 0;
    // Both steps use 64 bits because 65535 * 65535 overflows an int. For v 128 of 8 bits and 4096
    // entries of 12 bits, k is 4095 * 128 / 255 = 2055; an entry of 2055 then returns 255 * 2055 /
    // 4096 = 127.
    const std::int64_t m = (std::int64_t{1} << inputBits) - 1;
    const std::int64_t k = std::min<std::int64_t>((std::int64_t{m_entryCount} - 1) * v / m, last);
    return static_cast<std::uint16_t>(m * tableEntry(static_cast<int>(k)) / m_entryCount);
}

std::uint16_t OpacityData::lookupValue(int value, bool signedFirst) const {
    if (m_entries.empty())
        return 0;
    // With signedFirst, a stored 64536 counts as -1000, so the value -990 reads entry 10. Values
    // outside the entries take the first or last one.
    const int first = signedFirst ? static_cast<std::int16_t>(m_firstMapped) : m_firstMapped;
    const std::int64_t index = std::clamp<std::int64_t>(std::int64_t{value} - first, 0,
                                                        static_cast<std::int64_t>(m_entries.size()) - 1);
    return m_entries[static_cast<std::size_t>(index)];
}

// With bits 0 and no entries, the three lookups give 0. The first mapped value, scale and
// remembered window are left as they are.
void OpacityData::clear() {
    m_explanation.clear();
    m_kind = 0;
    m_entryCount = 0;
    m_bits = 0;
    m_table.clear();
    m_table.shrink_to_fit();
    m_entries.clear();
}

std::unique_ptr<OpacityData> OpacityData::clone() const {
    auto copy = std::make_unique<OpacityData>();
    copy->m_explanation = m_explanation;
    copy->m_kind = m_kind;
    copy->m_entryCount = m_entryCount;
    copy->m_bits = m_bits;
    copy->m_firstMapped = m_firstMapped;
    copy->m_scale = m_scale;
    copy->m_windowRemembered = m_windowRemembered;
    copy->m_rememberedCenter = m_rememberedCenter;
    copy->m_rememberedWidth = m_rememberedWidth;
    // build refuses more than 16 bits before making tables, so there is nothing from such a build
    // to copy.
    if (m_bits <= 16) {
        copy->m_table = m_table;
        copy->m_entries = m_entries;
    }
    return copy;
}

void OpacityData::rememberWindow(double center, double width) {
    m_windowRemembered = true;
    m_rememberedCenter = center;
    m_rememberedWidth = width;
}

OpacityList::~OpacityList() {
    if (m_owns)
        for (OpacityData* lut : *this)
            delete lut;
}

std::unique_ptr<OpacityList> OpacityList::clone() const {
    auto copy = std::make_unique<OpacityList>(true);
    // Room is reserved first so that push_back need not allocate after a pointer has been
    // released, when a failure would leak it.
    copy->reserve(size());
    // Null entries are kept as null, so positions match the original list.
    for (const OpacityData* lut : *this)
        copy->push_back(lut ? lut->clone().release() : nullptr);
    return copy;
}

std::unique_ptr<OpacityData> makeLutFromItem(const SFElementSet& item) {
    const SFElementBase* descriptor = item.getElement(tags::kLUTDescriptor);
    const SFElementBase* data = item.getElement(tags::kLUTData);
    // The descriptor must hold three 16-bit values, six bytes: entry count, first mapped value and
    // bits per entry.
    if (!descriptor || descriptor->getLength(0) < 6 || !data)
        return nullptr;
    auto lut = std::make_unique<OpacityData>();
    const std::string explanation = item.getString(tags::kLUTExplanation);
    const auto* bytes = static_cast<const std::uint8_t*>(data->getValue(0));
    if (!lut->build(descriptor->getUShort(0), descriptor->getUShort(1), descriptor->getUShort(2), bytes,
                    data->getLength(0), explanation))
        return nullptr;
    return lut;
}

std::unique_ptr<OpacityData> makeLutFromRecord(const std::uint8_t* bytes, std::size_t length) {
    auto lut = std::make_unique<OpacityData>();
    // Needs at least 256 bytes. From 512 bytes on, dataEntry reads words instead, and entries
    // above 255 are limited to 255.
    if (!lut->build(256, 0, 8, bytes, length, {}))
        return nullptr;
    return lut;
}
