#pragma once

#include "dicom/SFElementSet.h"

class CTagDic;
class ExpandBuffer;
class ZubStream;

/// A DIMSE command set: a data set of group 0000 elements, always carried as Implicit VR Little
/// Endian with its group length.
class SFCommand : public SFElementSet {
public:
    SFCommand() = default;
    ~SFCommand() override = default;

    /// Parses the whole buffer as a command set (Implicit VR Little Endian, VRs from the
    /// dictionary). The caller clears the set first.
    bool read(const CTagDic* dictionary, const ExpandBuffer& buffer);
    bool read(const CTagDic* dictionary, const std::uint8_t* bytes, std::size_t length);
    /// Writes every group with its group length in an encoding (0 Implicit VR Little Endian,
    /// 1 Explicit VR Little Endian, 2 Explicit VR Big Endian); the stream's byte order is
    /// restored afterwards.
    void write(ZubStream& stream, int encoding);
};
