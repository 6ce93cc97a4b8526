// The loop that reads a data set from a stream.
#include <algorithm>

#include "core/streams/ZubStream.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElement.h"
#include "dicom/SFElementSet.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "dicom/internal/LittleEndian.h"

using dicom_internal::littleEndian16;
using dicom_internal::message;

namespace {

constexpr std::uint64_t kUndefinedItemLength = 0xFFFFFFFF;

/// Groups a data set of an image usually holds: room for them is made once, not at each doubling.
constexpr std::size_t kUsualGroupCount = 32;

/// Bytes of one native frame, or 0 when frames do not start on byte boundaries (then the pixel
/// data is not split into frames).
std::uint64_t frameBytes(std::uint64_t rows, std::uint64_t columns, std::uint64_t samples,
                         std::uint64_t bits) {
    std::uint64_t totalBits = rows * columns * (samples == 0 ? 1 : samples) * bits;
    return totalBits % 8 == 0 ? totalBits / 8 : 0;
}

/// The image attributes a parse notes as it meets them, to split native pixel data into frames.
struct FrameShape {
    std::uint64_t rows = 0, columns = 0, samples = 0;
    std::uint64_t frameLength = 0; ///< bytes of one frame, 0 while unknown

    void note(std::uint16_t group, std::uint16_t number, const SFElementBase& element) {
        if (group != 0x0028) {
            return;
        }
        switch (number) {
        case 0x0002:
            samples = element.getUShort(0);
            break;
        case 0x0010:
            rows = element.getUShort(0);
            break;
        case 0x0011:
            columns = element.getUShort(0);
            break;
        case 0x0100:
            if (rows > 0 && columns > 0) {
                frameLength = frameBytes(rows, columns, samples, element.getUShort(0));
            }
            break;
        default:
            break;
        }
    }
};

/// Where a set ends for the element loop: bytes from the set's start and its length, or an
/// undefined length that the item delimiter ends.
struct SetBounds {
    std::uint64_t start;
    std::uint64_t length;
    bool undefined;

    /// A single trailing pad byte is tolerated at the end of a defined-length set.
    bool endsBefore(std::uint64_t elementStart) const {
        return !undefined && elementStart - start + 1 >= length;
    }
};

/// Takes a run of the usual elements of an explicit VR little-endian header whose bytes lie in
/// memory (bytes, available of them, the first at position) straight from those bytes into the
/// set's groups (laid into region where one is given): elements of a short-form VR, each whole in
/// the bytes, in ascending order of their group's elements, into the current group or a new one
/// after the highest (made by openGroup). This is the parse of such elements without the stream's
/// per-field calls. The run ends before the first other element, which the general read takes (a
/// group length, an item tag, another VR, an element or group out of order, a value past the end),
/// and where the set ends. Returns the bytes taken. Flattened: the compiler would otherwise call
/// the element list's append for every element (a thousand instructions a file of sixty).
template <bool kInRegion, class OpenGroup>
[[gnu::flatten, gnu::noinline]] std::size_t
takeShortFormRun(const std::uint8_t* bytes, std::size_t available, std::uint64_t position,
                 const SetBounds& bounds, const ReadContext& context, SFElementGroup*& current,
                 std::uint16_t& highest, OpenGroup openGroup, FrameShape& shape,
                 dicom_internal::ElementRegion* region) {
    constexpr std::size_t kHeaderBytes = 8; // tag, VR letters, 2-byte length
    constexpr std::uint16_t kItemGroup = 0xFFFE;
    if (available < kHeaderBytes) {
        return 0;
    }
    // Elements start below stop: where a header still fits, and where the set lets one start.
    std::uint64_t stop = available - kHeaderBytes + 1;
    if (!bounds.undefined) {
        const std::uint64_t offset = position - bounds.start;
        stop = std::min(stop, bounds.length > offset + 1 ? bounds.length - offset - 1 : 0);
    }
    // The group being filled and the highest group are kept in locals and written back once:
    // through the references, every element's stores would have them reloaded.
    SFElementGroup* open = current;
    std::uint16_t top = highest;
    std::size_t taken = 0;
    // The region's room, so held too: given back around the values that note themselves with
    // the region (those not moved short), before a new group (which may throw), and at the end.
    dicom_internal::ElementRegion::Room room{};
    if constexpr (kInRegion) {
        room = region->room();
    }
    while (taken < stop) {
        const std::uint8_t* header = bytes + taken;
        const std::uint16_t group = littleEndian16(header);
        const std::uint16_t number = littleEndian16(header + 2);
        const std::uint16_t vrCode = littleEndian16(header + 4);
        const std::uint32_t length = littleEndian16(header + 6);
        if (number == 0x0000 || vr::holderOf(vrCode) != vr::Holder::PlainShort ||
            length > available - taken - kHeaderBytes) {
            break;
        }
        const bool sameGroup = open != nullptr && group == open->getGroup();
        if (sameGroup ? !open->takesInOrder(number)
                      : (open != nullptr && group <= top) || group == kItemGroup) {
            break;
        }
        const std::size_t readable = available - taken - kHeaderBytes;
        // Called through the final class, so that the calls below need no virtual dispatch.
        SFElement* made;
        if constexpr (kInRegion) {
            if (SFElement::movesShort(length, readable)) {
                made = SFElement::makeShortInRoom(*region, room, group, number, vrCode, header + kHeaderBytes,
                                                  length, readable);
            } else {
                region->setRoom(room);
                made = SFElement::makeInRegion(*region, group, number, vrCode, header + kHeaderBytes, length,
                                               readable);
                room = region->room();
            }
        } else {
            made = new SFElement(group, number, vrCode, header + kHeaderBytes, length, readable);
        }
        HeldElement element(made);
        const std::uint64_t elementStart = position + taken;
        taken += kHeaderBytes + length;
        made->setStreamRange(elementStart, position + taken);
        shape.note(group, number, *made);
        if (sameGroup) {
            if constexpr (kInRegion) {
                open->appendFromRegion(element.release());
            } else {
                open->appendInOrder(std::move(element));
            }
        } else {
            top = group;
            if constexpr (kInRegion) {
                region->setRoom(room); // the region is whole should the new group's memory throw
            }
            open = openGroup(group);
            open->addElement(std::move(element), context);
        }
    }
    if constexpr (kInRegion) {
        region->setRoom(room);
    }
    current = open;
    highest = top;
    return taken;
}

/// Skips the value of a group length element, whatever its header says.
bool skipGroupLength(ZubStream& stream, int encoding) {
    std::uint64_t length;
    if (encoding == kImplicitLittle) {
        length = stream.readULong();
    } else {
        std::uint16_t vrCode = stream.readVR();
        length = stream.readUShort();
        if (!vr::isShortForm(vrCode) && length == 0) {
            length = stream.readULong();
        }
    }
    return length <= stream.getRemaining() && stream.seek(static_cast<std::int64_t>(length), 1);
}

} // namespace

bool SFElementSet::parse(ZubStream& stream, const ReadContext& context, std::uint64_t length) {
    bool ok;
    try {
        if (context.depth == 0) {
            context.retryBudget->setFor(std::min<std::uint64_t>(length, stream.getRemaining()));
            // The items of the set's sequences are laid into its region with its own elements.
            ReadContext top = context;
            top.region = &m_region;
            ok = parseElements(stream, top, length);
        } else {
            ok = parseElements(stream, context, length);
        }
    } catch (const ZubReadException& e) {
        auto p = static_cast<std::int64_t>(stream.position());
        context.report(SFFault::LengthPastEnd, LOG_ERROR, {0xFFFF, 0xFFFF, p, p}, message(kMsgLengthPastEnd),
                       e.what());
        ok = false;
    }
    // A group whose only element was a dropped group length, or whose first element could not
    // be read, must not stay behind empty: it would still count in encoded lengths.
    std::erase_if(m_groups, [](const auto& g) { return g->isEmpty(); });
    if (context.depth == 0) {
        settleItems(nullptr, -1, context.encoding == kImplicitLittle, 0);
    }
    return ok;
}

bool SFElementSet::parseElements(ZubStream& stream, const ReadContext& context, std::uint64_t length) {
    const int encoding = context.encoding;
    m_modified = false;
    const std::uint64_t start = stream.position();
    const SetBounds bounds{start, length, length == kUndefinedItemLength};
    const bool undefined = bounds.undefined;
    std::uint16_t highest = 0;
    SFElementGroup* current = nullptr;
    FrameShape shape;
    // Only an explicit stream with its bytes in memory has runs to take (asked without a call).
    const bool inMemory = encoding != kImplicitLittle && stream.peekInPlace(0) != nullptr;
    // The top-level set lays its run's elements into its region, and so do its sequence items
    // (a few elements each, too few for a region block of their own). An item parsed outside a
    // top-level parse takes them from the kept element memory.
    dicom_internal::ElementRegion* region = context.region;
    if (context.depth == 0) {
        m_groups.reserve(kUsualGroupCount);
    }
    while (true) {
        if (inMemory && !stream.getSwap()) {
            if (const std::uint8_t* bytes = stream.peekInPlace(0)) {
                const auto available = static_cast<std::size_t>(stream.getRemaining());
                auto openGroup = [this](std::uint16_t group) {
                    SFElementGroup* opened =
                        m_groups.emplace_back(std::make_unique<SFElementGroup>(group)).get();
                    opened->reserveUsual();
                    return opened;
                };
                // One form for each place of the elements, so that neither asks at every element.
                stream.takeInPlace(
                    region != nullptr
                        ? takeShortFormRun<true>(bytes, available, stream.position(), bounds, context,
                                                 current, highest, openGroup, shape, region)
                        : takeShortFormRun<false>(bytes, available, stream.position(), bounds, context,
                                                  current, highest, openGroup, shape, nullptr));
            }
        }
        const std::uint64_t elementStart = stream.position();
        if (bounds.endsBefore(elementStart) || stream.getRemaining() == 0) {
            return true;
        }
        std::uint16_t group = stream.readUShort();
        if (group == 0xFFFE) {
            stream.seek(-2, 1);
            if (!undefined) {
                auto s = static_cast<std::int64_t>(start);
                context.report(SFFault::IrregularItem, LOG_WARNING, {0xFFFE, 0xFFFF, s - 4, s},
                               message(kMsgItemLength, static_cast<std::uint32_t>(length)),
                               message(kMsgItemLengthDetail, static_cast<std::uint32_t>(length)));
            }
            return true;
        }
        if (!current || current->getGroup() != group) {
            if (!current || group > highest) {
                highest = group;
                m_groups.push_back(std::make_unique<SFElementGroup>(group));
                current = m_groups.back().get();
            } else {
                auto s = static_cast<std::int64_t>(start);
                context.reportEach(
                    SFFault::GroupOrder, LOG_WARNING, {group, 0xFFFF, s - 4, s},
                    [] { return message(kMsgGroupOrder); },
                    [group] { return message(kMsgGroupOrderDetail, group); });
                current = findOrCreateGroup(group);
            }
        }
        std::uint16_t number = stream.readUShort();
        if (number == 0x0000 && group >= 0x0008) {
            if (!skipGroupLength(stream, encoding)) {
                auto p = static_cast<std::int64_t>(stream.position());
                context.report(SFFault::LengthPastEnd, LOG_ERROR, {group, number, p - 4, p},
                               message(kMsgLengthPastEnd), message(kMsgLengthPastEndDetail, group, number));
                return false;
            }
            continue;
        }
        std::unique_ptr<SFElementBase> element =
            encoding == kImplicitLittle ? current->createElementByDictionary(number, context.dictionary)
                                        : current->createElement(number, stream.readVR());
        bool ok = element->read(stream, context, shape.frameLength);
        element->setStreamRange(elementStart, stream.position());
        SFElementBase* added = current->addElement(std::move(element), context);
        if (!ok) {
            return false;
        }
        shape.note(group, number, *added);
    }
}
