#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The kinds of fault a DICOM read or check records. The numbers are the codes the records have
/// always carried; other programs and logs may know them by number.
enum class SFFault : int {
    NoMetaHeader = 1,        ///< a file without "DICM": read as a bare data set
    ImplicitReadRetried = 2, ///< implicit VR did not parse; read again as explicit VR little endian
    Type1Absent = 3,         ///< a required attribute of the SOP class is missing
    Type1Empty = 4,          ///< a required attribute of the SOP class is empty
    Type2Absent = 5,         ///< an attribute the SOP class wants present (maybe empty) is missing
    LengthPastEnd = 6,       ///< a value length runs past the end of the stream
    IrregularItem = 7,       ///< a sequence or item holds something other than an item where one belongs
    SequenceUnclosed = 8,    ///< the stream ended inside an undefined-length sequence
    GroupOrder = 9,          ///< a group arrived after a higher one
    ElementOrder = 10,       ///< an element arrived after a higher one of its group
    NotInDictionary = 11,    ///< a standard tag the dictionary does not know
    VRMismatch = 12,         ///< the element's VR differs from the dictionary's
    OddLength = 14,          ///< a text value of odd length
    SHValue = 15,            ///< value checks by VR, one code each
    LOValue = 16,
    STValue = 17,
    LTValue = 18,
    PNValue = 19,
    AEValue = 20,
    CSValue = 21,
    ISValue = 22,
    DSValue = 23,
    UIValue = 24,
    ASValue = 25,
    DTValue = 26,
    DAValue = 27,
    TMValue = 28,
    UNInStandardGroup = 29, ///< a UN element in an even group
    UNInDictionary = 30,    ///< a UN element of a private group that the dictionary knows
    DuplicateElement = 31,  ///< the same tag twice in one data set
    NestedTooDeep = 32,     ///< sequences nested past the depth a parse follows
};

/// Where a fault lies: the tag (FFFF,FFFF for the whole file) and its stream offsets, -1 when
/// unknown.
struct SFFaultSite {
    std::uint16_t group;
    std::uint16_t element;
    std::int64_t start;
    std::int64_t end;
};

/// One fault found while reading or checking DICOM data. Group and element FFFF,FFFF stand for
/// the whole file; start and end are stream offsets, -1 when unknown.
class SFError {
public:
    SFError(int level, std::uint16_t group, std::uint16_t element, std::int64_t start, std::int64_t end,
            SFFault code, std::string message)
        : level(level), group(group), element(element), start(start), end(end), code(code),
          message(std::move(message)) {}
    virtual ~SFError() = default;

    int level; ///< 2 warning, 3 error (the log writer's scale)
    std::uint16_t group;
    std::uint16_t element;
    std::int64_t start;
    std::int64_t end;
    SFFault code; ///< the kind of fault
    std::string message;
};

/// The faults of one read or check, in the order found. Every operation that takes a list
/// accepts null and then records nothing.
class SFErrorList {
public:
    void add(int level, std::uint16_t group, std::uint16_t element, std::int64_t start, std::int64_t end,
             SFFault code, std::string message) {
        m_errors.push_back(
            std::make_unique<SFError>(level, group, element, start, end, code, std::move(message)));
    }
    void add(int level, const SFFaultSite& site, SFFault code, std::string message) {
        add(level, site.group, site.element, site.start, site.end, code, std::move(message));
    }
    std::size_t size() const { return m_errors.size(); }
    bool empty() const { return m_errors.empty(); }
    const SFError& operator[](std::size_t i) const { return *m_errors[i]; }
    void clear() { m_errors.clear(); }
    /// True when some record is of that kind.
    bool hasCode(SFFault code) const {
        for (const auto& e : m_errors) {
            if (e->code == code) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::unique_ptr<SFError>> m_errors;
};
