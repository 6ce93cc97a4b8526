// The loop that reads a data set from a stream.
#include "core/streams/ZubStream.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElementSet.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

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
        ok = parseElements(stream, context, length);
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
    const bool undefined = length == kUndefinedItemLength;
    std::uint16_t highest = 0;
    SFElementGroup* current = nullptr;
    std::uint64_t rows = 0, columns = 0, samples = 0, frameLength = 0;
    if (context.depth == 0) {
        m_groups.reserve(kUsualGroupCount);
    }
    while (true) {
        const std::uint64_t elementStart = stream.position();
        // A single trailing pad byte is tolerated at the end of a defined-length set.
        if ((!undefined && elementStart - start + 1 >= length) || stream.getRemaining() == 0) {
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
        bool ok = element->read(stream, context, frameLength);
        element->setStreamRange(elementStart, stream.position());
        SFElementBase* added = current->addElement(std::move(element), context);
        if (!ok) {
            return false;
        }
        if (group == 0x0028) {
            switch (number) {
            case 0x0002:
                samples = added->getUShort(0);
                break;
            case 0x0010:
                rows = added->getUShort(0);
                break;
            case 0x0011:
                columns = added->getUShort(0);
                break;
            case 0x0100:
                if (rows > 0 && columns > 0) {
                    frameLength = frameBytes(rows, columns, samples, added->getUShort(0));
                }
                break;
            default:
                break;
            }
        }
    }
}
