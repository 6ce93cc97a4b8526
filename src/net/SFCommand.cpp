/*
 * Reads and writes DIMSE command sets by giving the inherited element parser and writer the
 * encoding and byte order they need.
 */
#include "net/SFCommand.h"

#include "core/streams/ExpandBuffer.h"
#include "core/streams/MemZubStream.h"
#include "dicom/ReadContext.h"

bool SFCommand::read(const CTagDic* dictionary, const ExpandBuffer& buffer) {
    return read(dictionary, buffer.getData(), buffer.size());
}

bool SFCommand::read(const CTagDic* dictionary, const std::uint8_t* bytes, std::size_t length) {
    MemZubStream stream(false);
    stream.attach(bytes, length);
    ReadContext context;
    context.dictionary = dictionary;
    context.encoding = kImplicitLittle;
    // Broken input shows up as an exception from parse; callers get a plain false instead.
    try {
        return parse(stream, context, length);
    } catch (const std::exception&) {
        return false;
    }
}

void SFCommand::write(ZubStream& stream, int encoding) {
    const bool swap = stream.getSwap();
    // Only Explicit VR Big Endian needs swapped bytes.
    stream.setSwap(encoding == kExplicitBig);
    writeGroups(stream, encoding, true, false);
    stream.setSwap(swap);
}
