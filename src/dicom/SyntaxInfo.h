#pragma once

#include <map>
#include <memory>
#include <string>

/// One transfer syntax: whether data sets in it can be read, its encoding, the codec of its
/// pixel data and a display name.
class SyntaxInfo {
public:
    virtual ~SyntaxInfo() = default;

    /// Fills the record from a settings text "ok,exp,jpgLS,JPEG-LS lossless"; false when the
    /// text is not a valid record.
    bool parse(const std::string& text);

    bool supported = false;
    /// 0 implicit VR little endian, 1 explicit VR little endian, 2 explicit VR big endian.
    int encoding = 0;
    /// 0 raw, 1 jpg8, 2 jpg12, 3 jpgLL, 4 jpgEH, 5 jpgLS, 6 jpg2k, 7 mpeg, 8 rle; -1 until set.
    int compression = -1;
    std::string name;
};

/// Transfer syntax records by UID (exact, case-sensitive).
using SyntaxTable = std::map<std::string, std::unique_ptr<SyntaxInfo>>;

/// Fills the table with the built-in records.
void fillBuiltInSyntaxes(SyntaxTable& table);
/// The built-in syntax a file is given when only its encoding and compression kind are known;
/// empty when no syntax is chosen for them.
std::string preferredSyntaxUID(int encoding, int compression);
