#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/DataBuffer.h"
#include "server/ZubHandler.h"

/// Collects the file contents of a version-up answer: every field of the last result becomes
/// one byte buffer, in answer order.
class BListResultHandler : public ZubHandler {
public:
    BListResultHandler() = default;
    ~BListResultHandler() override = default;

    /// Drops the buffers of an earlier result.
    void onResultBegin() override;
    /// Appends the field's bytes as a new buffer (an empty one for length 0).
    void onField(ZubStream& stream, std::int32_t length) override;

    /// The buffer of field index, null past the end.
    const util::DataBuffer<unsigned char>* getItem(std::size_t index) const;
    std::size_t getCount() const { return m_items.size(); }

private:
    std::vector<std::unique_ptr<util::DataBuffer<unsigned char>>> m_items;
};
