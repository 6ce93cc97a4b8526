/*
 * Reads, holds and writes a sequence, whose items are data sets of their own. Reading walks the
 * item headers and parses each non-empty item, and an item that fails may be parsed once more in
 * another encoding or byte order. Writing puts lengths ahead of the contents, so the length
 * calculation has to agree exactly with the bytes written. Directory record sequences are written
 * separately, because their records hold stream offsets that are renewed on the way out. The
 * remaining operations are passed on to the items and their results combined.
 */
#include "dicom/SFElementSQ.h"

#include "core/streams/ZubStream.h"
#include "dicom/ReadContext.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

using dicom_internal::message;

namespace {
// Marks a sequence or item without a byte count; such a sequence is read up to its delimitation
// item.
constexpr std::uint32_t kUndefinedSequenceLength = 0xFFFFFFFF;
/// Items a sequence of a header usually holds at most: room for them is made at once.
constexpr std::size_t kUsualItemCount = 4;

// An item of an explicit little-endian stream written in big-endian order shows a length that
// only fits once reversed; the swapped retry of readItem reads it.
bool mayBeSwappedItem(ZubStream& stream, int encoding, std::uint32_t itemLength) {
    // Example: a big-endian length of 16 reads as 0x10000000 in little-endian order, far past the
    // end of most streams, and reversing it gives 16 again. A stream that already swaps is
    // excluded, as readItem has no swapped retry for it.
    return encoding == kExplicitLittle && !stream.getSwap() &&
           zubswap::swap32(itemLength) <= stream.getRemaining();
}
} // namespace

SFElementSQ::SFElementSQ(std::uint16_t group, std::uint16_t element, std::uint16_t vrCode)
    : SFElementBase(group, element, vrCode) {}

SFElementSet* SFElementSQ::getItemAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)];
}

// The list keeps the item; the caller fills it through the returned pointer, as clone does.
SFElementSet* SFElementSQ::addItem() {
    auto* item = new SFElementSet();
    m_items.push_back(item);
    return item;
}

std::unique_ptr<SFElementBase> SFElementSQ::clone(bool skipPixelBytes) const {
    auto copy = std::make_unique<SFElementSQ>(m_group, m_element, m_vr);
    for (SFElementSet* item : m_items) {
        copy->addItem()->copyFrom(*item, skipPixelBytes);
    }
    return copy;
}

// Concerns the elements of that number inside the items; the sequence's own VR stays as it is.
void SFElementSQ::setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vrCode) {
    std::string text = vr::toText(vrCode);
    for (SFElementSet* item : m_items) {
        item->setVR(group, element, text.c_str());
    }
}

// Parses one item from just behind its header. The item is appended whether or not the parse
// succeeds, so the elements read before a failure are not lost; false tells read to stop.
bool SFElementSQ::readItem(ZubStream& stream, const ReadContext& context, std::uint32_t itemLength) {
    const std::uint64_t itemStart = stream.position();
    if (context.depth >= SFElementSet::kMaxDepth) {
        // Items parse their own data sets: without a limit a stream of nested sequences would
        // recurse as deep as it likes.
        auto p = static_cast<std::int64_t>(itemStart);
        context.report(SFFault::NestedTooDeep, LOG_ERROR, {m_group, m_element, p, p},
                       message(kMsgNestedTooDeep, SFElementSet::kMaxDepth),
                       message(kMsgNestedTooDeepDetail, m_group, m_element, SFElementSet::kMaxDepth));
        return false;
    }
    auto item = std::make_unique<SFElementSet>();
    // The second attempt starts from the item's first byte with a fresh data set, so nothing from
    // the failed attempt is mixed in. spendRetry is asked first, with the bytes the failed attempt
    // used and the end position of the stream; when it refuses, the partly filled item and the
    // stream position stay as they were.
    auto retry = [&](int retryEncoding, std::uint32_t retryLength) {
        if (!context.spendRetry(stream.position() - itemStart, stream.position() + stream.getRemaining()))
            return false;
        stream.setPosition(itemStart);
        item = std::make_unique<SFElementSet>();
        ReadContext retried = context.forItem(retryEncoding);
        // A readItem that runs with this flag set starts no retry of its own; otherwise each level
        // of nesting could double the number of parses.
        retried.retrying = true;
        return item->parse(stream, retried, retryLength);
    };
    // Has to run before the retry, which moves the stream back: the reported range ends where the
    // first attempt stopped.
    auto recordImplicitFailure = [&] {
        context.report(SFFault::ImplicitReadRetried, LOG_WARNING,
                       {m_group, m_element, static_cast<std::int64_t>(itemStart),
                        static_cast<std::int64_t>(stream.position())},
                       message(kMsgSequenceImplicitRetried));
    };
    bool ok;
    if (m_vr == vr::UN) {
        // A UN value of undefined length holds implicit little-endian items.
        ok = item->parse(stream, context.forItem(kImplicitLittle), itemLength);
        if (!ok && !context.retrying) {
            recordImplicitFailure();
            ok = retry(kExplicitLittle, itemLength);
        }
    } else {
        ok = item->parse(stream, context.forItem(context.encoding), itemLength);
        if (!ok && !context.retrying && context.encoding == kImplicitLittle) {
            recordImplicitFailure();
            ok = retry(kExplicitLittle, itemLength);
        } else if (!ok && !context.retrying && !stream.getSwap()) {
            // Some writers put an item of an explicit little-endian file in big-endian order.
            stream.setSwap(true);
            // The length was read before the swap was switched on, so its bytes are reversed here.
            // The undefined length is the same in both orders.
            std::uint32_t swapped = itemLength == kUndefinedSequenceLength ? kUndefinedSequenceLength
                                                                           : zubswap::swap32(itemLength);
            ok = retry(kExplicitLittle, swapped);
            // After a successful retry the next item header is read in the stream's former order
            // again.
            if (ok) {
                stream.setSwap(false);
            }
        }
    }
    m_items.push_back(item.release());
    return ok;
}

// Returns true when the parse can go on behind the sequence, even if that took a warning, and
// false when the stream ends inside an item or an item cannot be parsed.
bool SFElementSQ::read(ZubStream& stream, const ReadContext& context, std::uint64_t) {
    m_items.clear();
    const auto start = static_cast<std::int64_t>(stream.position()) - 4;
    const int encoding = context.encoding;
    // Explicit encodings put two reserved bytes before the 32-bit length.
    if (encoding != kImplicitLittle) {
        stream.readUShort();
    }
    const std::uint32_t length = stream.readULong();
    if (length == 0) {
        return true;
    }
    const bool undefined = length == kUndefinedSequenceLength;
    const std::uint64_t itemsBegin = stream.position();
    m_items.reserve(kUsualItemCount);
    auto here = [&] { return static_cast<std::int64_t>(stream.position()); };
    // The items were cut off by the end of the stream: the parse stops, and says why.
    auto pastTheEnd = [&] {
        context.report(SFFault::LengthPastEnd, LOG_ERROR, {m_group, m_element, start, here()},
                       message(kMsgLengthPastEnd), message(kMsgLengthPastEndDetail, m_group, m_element));
        return false;
    };
    while (true) {
        // The rest of the stream is checked before each part of the item header, so a header that
        // is cut off is reported as such.
        if (stream.getRemaining() < 2) {
            return pastTheEnd();
        }
        std::uint16_t group = stream.readUShort();
        // Not an item tag, so the sequence is taken to end here. Stepping back over the two bytes
        // lets the next element be read from its first byte; the items found so far are kept.
        if (group != 0xFFFE) {
            stream.seek(-2, 1);
            context.report(SFFault::IrregularItem, LOG_WARNING, {m_group, m_element, start, here()},
                           message(kMsgSequenceItemLength, m_group, m_element, length),
                           message(kMsgSequenceItemLengthDetail, m_group, m_element, length));
            return true;
        }
        if (stream.getRemaining() < 2) {
            return pastTheEnd();
        }
        std::uint16_t number = stream.readUShort();
        if (stream.getRemaining() < 4) {
            return pastTheEnd();
        }
        std::uint32_t itemLength = stream.readULong();
        if (number == 0xE0DD && undefined) {
            return true;
        }
        // An item delimitation tag met at this level adds no item, though its bytes still count
        // towards a defined length.
        if (number != 0xE00D) {
            if (itemLength != kUndefinedSequenceLength && itemLength > stream.getRemaining() &&
                !mayBeSwappedItem(stream, encoding, itemLength)) {
                return pastTheEnd();
            }
            // An empty item is kept as an empty data set, so that later items keep their index.
            if (itemLength == 0) {
                m_items.push_back(new SFElementSet());
            } else if (!readItem(stream, context, itemLength)) {
                return false;
            }
        }
        if (!undefined) {
            // Counted from the first item header. An item may run past the declared length, so the
            // test is for reaching or passing it: with a length of 20, one item of 8 + 12 bytes
            // ends the sequence.
            if (stream.position() - itemsBegin >= length) {
                return true;
            }
        } else if (stream.getRemaining() == 0) {
            // The stream ended exactly behind an item without the delimitation item. Nothing of
            // the items is missing, so this is a warning and the read succeeds.
            context.report(SFFault::SequenceUnclosed, LOG_WARNING, {m_group, m_element, start, here()},
                           message(kMsgSequenceUnclosed));
            return true;
        }
    }
}

// An empty sequence is written with length 0, a directory record sequence with undefined length,
// and others with a defined length and no delimitation items.
void SFElementSQ::write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const {
    writeLongHeader(stream, explicitVR, m_vr);
    if (m_items.empty()) {
        stream.writeULong(0);
        return;
    }
    if (isDirectoryRecordSequence()) {
        writeDirectoryItems(stream, explicitVR, groupLength, encapsulate);
        return;
    }
    int encoding = explicitVR ? kExplicitLittle : kImplicitLittle;
    // getEncodedLength includes this element's own header, which the length field must not count.
    // Two items of 30 and 20 bytes in explicit form give 12 + 38 + 28 = 78, and the field holds
    // 66.
    stream.writeULong(static_cast<std::uint32_t>(getEncodedLength(explicitVR, groupLength, encapsulate) -
                                                 (explicitVR ? 12 : 8)));
    for (SFElementSet* item : m_items) {
        stream.writeTag(0xFFFE, 0xE000);
        stream.writeULong(
            static_cast<std::uint32_t>(item->getEncodedLength(encoding, groupLength, encapsulate)));
        item->writeGroups(stream, encoding, groupLength, encapsulate);
    }
}

// All lengths are worked out before the first item is written, since an offset to a later record
// depends on the items in between. They stay right because the offsets are replaced by 32-bit
// values, which take the same room. The items in memory are changed too.
void SFElementSQ::writeDirectoryItems(ZubStream& stream, bool explicitVR, bool groupLength,
                                      bool encapsulate) const {
    int encoding = explicitVR ? kExplicitLittle : kImplicitLittle;
    stream.writeULong(kUndefinedSequenceLength);
    std::vector<std::uint64_t> lengths;
    for (SFElementSet* item : m_items) {
        lengths.push_back(item->getEncodedLength(encoding, groupLength, encapsulate));
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        SFElementSet* item = m_items[i];
        std::uint64_t length = lengths[i];
        stream.writeTag(0xFFFE, 0xE000);
        stream.writeULong(static_cast<std::uint32_t>(length));
        // The write position is now behind the item's header, so adding its length gives the
        // position of the next item's tag.
        const std::uint64_t next = stream.getWritePosition() + length;
        // A zero offset means that no further record follows and is left alone. Otherwise the next
        // item with the same record type is looked up, and 0 is written if there is none.
        if (item->getULong(0x0004, 0x1400) != 0) {
            std::string type = item->getTrimmedString(0x0004, 0x1430);
            std::uint64_t offset = next;
            std::uint32_t found = 0;
            for (std::size_t j = i + 1; j < m_items.size(); ++j) {
                if (m_items[j]->getTrimmedString(0x0004, 0x1430) == type) {
                    found = static_cast<std::uint32_t>(offset);
                    break;
                }
                // Steps over a whole item, header included. If the next item starts at 508 and is
                // 60 bytes long with another type, the one behind it starts at 508 + 60 + 8 = 576.
                offset += lengths[j] + 8;
            }
            item->setULong(0x0004, 0x1400, "UL", found);
        }
        // The lower-level offset is pointed at the item directly behind this one, so the order of
        // the items must place a record's first child there.
        if (item->getULong(0x0004, 0x1420) != 0) {
            item->setULong(0x0004, 0x1420, "UL", static_cast<std::uint32_t>(next));
        }
        item->writeGroups(stream, encoding, groupLength, encapsulate);
    }
    stream.writeTag(0xFFFE, 0xE0DD);
    stream.writeULong(0);
}

std::uint64_t SFElementSQ::getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const {
    std::uint64_t n = explicitVR ? 12 : 8;
    int encoding = explicitVR ? kExplicitLittle : kImplicitLittle;
    for (SFElementSet* item : m_items) {
        n += 8 + item->getEncodedLength(encoding, groupLength, encapsulate);
    }
    // The delimitation item that closes the undefined length. An empty sequence has none, as write
    // gives it length 0.
    if (isDirectoryRecordSequence() && !m_items.empty()) {
        n += 8;
    }
    return n;
}

// An item is dropped when removing its private groups leaves it empty; one that was empty before
// stays.
bool SFElementSQ::removePrivateGroups() {
    bool any = false;
    for (std::size_t i = 0; i < m_items.size();) {
        if (m_items[i]->removePrivateGroups()) {
            any = true;
            if (m_items[i]->isEmpty()) {
                m_items.erase(i);
                // The next item has moved to index i, so the index must not advance.
                continue;
            }
        }
        ++i;
    }
    return any;
}

// Sorts inside each item; the order of the items carries meaning and is not touched.
bool SFElementSQ::sortElements() {
    for (SFElementSet* item : m_items) {
        item->sortGroups();
    }
    return false;
}

// Asks the groups inside the items and stops at the first that has pixel data.
bool SFElementSQ::hasPixelData() const {
    for (SFElementSet* item : m_items) {
        for (std::size_t g = 0; g < item->getGroupCount(); ++g) {
            if (item->getGroupAt(g)->hasPixelData()) {
                return true;
            }
        }
    }
    return false;
}

bool SFElementSQ::validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) {
    bool allPassed = !m_invalid;
    for (SFElementSet* item : m_items) {
        // The item's call comes first so that it also runs after an earlier failure; the other way
        // round, later items would add nothing to the error list.
        allPassed = item->validate(errors, dictionary, ctrl) && allPassed;
    }
    return allPassed;
}

bool SFElementSQ::convertCharset(MultibyteCtrl* ctrl) {
    bool any = false;
    for (SFElementSet* item : m_items) {
        // The call stands before the || for the same reason: with any first, conversion would stop
        // after the first changed item. removeGroupLengths and filterText depend on this order
        // too.
        any = item->convertCharset(ctrl) || any;
    }
    return any;
}

void SFElementSQ::collectText(MultibyteCtrl& ctrl) const {
    for (SFElementSet* item : m_items) {
        item->collectText(ctrl);
    }
}

bool SFElementSQ::removeGroupLengths() {
    bool any = false;
    for (SFElementSet* item : m_items) {
        any = item->removeGroupLengths() || any;
    }
    return any;
}

bool SFElementSQ::filterText(bool keepKanji, bool keepKatakana) {
    bool any = false;
    for (SFElementSet* item : m_items) {
        any = item->normalizeText(keepKanji, keepKatakana) || any;
    }
    return any;
}
