#include "dicom/SFDicomFile.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "core/files/LogWriter.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElement.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/Uids.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "dicom/internal/LittleEndian.h"

using dicom_internal::message;

namespace {

// Files up to this size are read whole and parsed from memory, wherever they lie: the parse
// reads every value anyway, and reading in one go spares the calls of a buffered stream.
constexpr std::uint64_t kWholeReadLimit = 4 << 20;

// The first read of a file asks for this much. A smaller file is then whole after one call, so
// a header scan over thousands of small files costs open, read and close per file, and no call
// to learn the length.
constexpr std::size_t kFirstBlockSize = 64 << 10;

// The block of the first read, one per thread: the parse copies every value out of it, so it is
// free again when the read returns, and no file costs an allocation of its size.
std::uint8_t* firstBlock() {
    thread_local const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kFirstBlockSize);
    return block.get();
}

// Whether the bytes at start read as the first element of an explicit VR big-endian data set:
// a group number below 0100 in big-endian order, then the two upper-case letters of a VR.
bool startsExplicitBigEndian(ZubStream& stream, std::uint64_t start) {
    constexpr std::size_t kHeader = 6;
    unsigned char bytes[kHeader] = {};
    if (!stream.seek(static_cast<std::int64_t>(start), 0) || stream.read(bytes, kHeader) != kHeader) {
        return false;
    }
    auto upper = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
    return bytes[0] == 0 && bytes[1] != 0 && upper(bytes[4]) && upper(bytes[5]);
}

// Takes the display text of a meta element without blanks around it into its field. A text
// value (as the UIDs are) is taken straight from its bytes, without the copies of the general
// display text. made is the VR the element was made with: the group's factory makes a plain
// element (SFElement) for exactly the plain VRs, so no cast needs to ask.
void fillMetaText(dicom_internal::ShortText& field, const SFElementBase& element, std::uint16_t made) {
    const vr::Holder holder = vr::holderOf(made);
    if ((holder == vr::Holder::PlainShort || holder == vr::Holder::PlainLong) && vr::binarySize(made) == 0) {
        field = dicom_internal::trimmed(static_cast<const SFElement&>(element).textView());
    } else {
        field = dicom_internal::trim(element.toString(nullptr, 0, false));
    }
}

constexpr std::uint16_t kMetaGroupNumber = 0x0002;

/// A meta field of a short-form VR whose header (at header, available bytes from there) and
/// value lie whole in the stream's bytes: made straight from them, the stream moved past it.
/// Null, with the stream unmoved, for any other field (its read goes through the stream).
std::unique_ptr<SFElement> takeShortMetaField(ZubStream& stream, const std::uint8_t* header,
                                              std::size_t available, std::uint16_t number,
                                              std::uint16_t vrCode) {
    constexpr std::size_t kHeaderBytes = 8; // tag, VR letters, 2-byte length
    const std::uint32_t length = dicom_internal::littleEndian16(header + 6);
    if (vr::holderOf(vrCode) != vr::Holder::PlainShort || length > available - kHeaderBytes) {
        return nullptr;
    }
    auto element = std::make_unique<SFElement>(kMetaGroupNumber, number, vrCode, header + kHeaderBytes,
                                               length, available - kHeaderBytes);
    stream.takeInPlace(kHeaderBytes + length);
    return element;
}

} // namespace

SFDicomFile::SFDicomFile(const CTagDic* dictionary) : m_dictionary(dictionary) {}

SFDicomFile::~SFDicomFile() = default;

void SFDicomFile::addRef() {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_refCount;
}

void SFDicomFile::release() {
    bool last;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        last = --m_refCount <= 0;
    }
    if (last) {
        delete this;
    }
}

int SFDicomFile::getReferenceCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_refCount;
}

void SFDicomFile::useFrameTimeCaches(
    const std::function<void(std::vector<double>& cumulative, std::vector<double>& increments)>& use) const {
    std::lock_guard<std::mutex> lock(m_lock);
    use(m_cumulativeFrameTimes, m_frameTimeIncrements);
}

bool SFDicomFile::fail(LogWriter* log, const std::string& text) {
    m_lastError = text;
    if (log) {
        log->write(LOG_ERROR, text);
    }
    return false;
}

void SFDicomFile::clearForRead() {
    clear();
    m_metaGroup.reset();
    m_transferSyntax.clear();
    m_mediaClass.clear();
    m_mediaInstance.clear();
    m_implementationClass.clear();
    m_implementationVersion.clear();
    m_syntax = nullptr;
    // The caches describe the data set that is being replaced.
    std::lock_guard<std::mutex> lock(m_lock);
    m_cumulativeFrameTimes.clear();
    m_frameTimeIncrements.clear();
}

void SFDicomFile::setTransferSyntaxUID(const std::string& uid) {
    m_transferSyntax = uid;
    m_syntax = m_dictionary && !uid.empty() ? m_dictionary->findSyntax(uid) : nullptr;
}

void SFDicomFile::setImplementation(const std::string& classUID, const std::string& versionName) {
    m_implementationClass = classUID;
    m_implementationVersion = versionName;
}

bool SFDicomFile::setTransferSyntax(int encoding, int compression) {
    if (encoding < 0 || encoding > 2) {
        encoding = m_syntax ? m_syntax->encoding : 0;
    }
    setTransferSyntaxUID(preferredSyntaxUID(encoding, compression));
    return false;
}

int SFDicomFile::getCompressionType() const {
    return m_syntax ? m_syntax->compression : -1;
}

void SFDicomFile::createCharsetControl() {
    // The value as getString gives it; a text element's is taken without the copies of the
    // general display text.
    const SFElementBase* declared = getElement(0x0008, 0x0005);
    // SFElement is final: its type is asked without the search of a dynamic_cast.
    const auto* plain = declared != nullptr && typeid(*declared) == typeid(SFElement)
                            ? static_cast<const SFElement*>(declared)
                            : nullptr;
    if (plain != nullptr && vr::binarySize(plain->vr()) == 0) {
        m_charset.emplace(std::string(dicom_internal::trimmedRight(plain->textView())));
    } else {
        m_charset.emplace(getString(0x0008, 0x0005));
    }
}

bool SFDicomFile::resolveSyntax(LogWriter* log, const SyntaxInfo* found) {
    if (m_transferSyntax.empty()) {
        return fail(log, message(kMsgNoTransferSyntax));
    }
    m_syntax = found ? found : m_dictionary ? m_dictionary->findSyntax(m_transferSyntax) : nullptr;
    if (!m_syntax) {
        return fail(log, message(kMsgUnknownTransferSyntax, m_transferSyntax.str()));
    }
    if (!m_syntax->supported) {
        return fail(log, message(kMsgUnsupportedTransferSyntax, m_transferSyntax.str(), m_syntax->name));
    }
    return true;
}

bool SFDicomFile::readMetaHeader(ZubStream& stream, LogWriter* log, const SyntaxInfo*& syntax) {
    // The meta header is explicit VR little endian whatever follows; its faults are logged only.
    const ReadContext context{.dictionary = m_dictionary, .encoding = kExplicitLittle, .log = log};
    m_metaGroup = std::make_unique<SFElementGroup>(0x0002);
    // The meta group ends at the first tag of another group. A group length that lies must not
    // cut it short, so it only ends the group before a big-endian data set, whose first bytes may
    // read as group 0002 in little endian.
    std::uint64_t end = 0;
    bool bigEndianDataSet = false; // looked up once per transfer syntax element, not per element
    auto pastBigEndianGroupLength = [&] { return bigEndianDataSet && end != 0 && stream.position() >= end; };
    constexpr std::size_t kHeaderBytes = 8; // tag, VR letters, 2-byte length
    while (stream.getRemaining() >= 4 && !pastBigEndianGroupLength()) {
        std::uint64_t start = stream.position();
        std::uint16_t number = 0;
        std::uint16_t vrCode = 0;
        std::unique_ptr<SFElementBase> element;
        // A header that lies in memory is read where it is, without a call per field.
        if (const std::uint8_t* header = stream.getSwap() ? nullptr : stream.peekInPlace(kHeaderBytes)) {
            if (dicom_internal::littleEndian16(header) != kMetaGroupNumber) {
                break;
            }
            number = dicom_internal::littleEndian16(header + 2);
            vrCode = dicom_internal::littleEndian16(header + 4);
            const auto available = static_cast<std::size_t>(stream.getRemaining());
            element = takeShortMetaField(stream, header, available, number, vrCode);
            if (!element) {
                stream.takeInPlace(kHeaderBytes - 2); // the field's read starts at its length
            }
        } else {
            if (stream.readUShort() != kMetaGroupNumber) {
                stream.seek(-2, 1);
                break;
            }
            number = stream.readUShort();
            vrCode = stream.readVR();
            element = SFElement::readInPlace(stream, kMetaGroupNumber, number, vrCode);
        }
        if (!element) {
            element = m_metaGroup->createElement(number, vrCode);
            if (!element->read(stream, context, 0)) {
                return false;
            }
        }
        element->setStreamRange(start, stream.position());
        // Only the texts the file keeps are made: the others (the version bytes among them)
        // would be formatted for nothing.
        if (dicom_internal::ShortText* field = metaTextField(number)) {
            fillMetaText(*field, *element, vrCode);
        }
        if (number == 0x0010) {
            syntax = m_dictionary ? m_dictionary->findSyntax(m_transferSyntax) : nullptr;
            bigEndianDataSet = syntax && syntax->encoding == kExplicitBig;
        }
        if (number == 0x0000 && element->vr() == vr::UL && element->getLength(0) == 4) {
            end = stream.position() + element->getULong(0);
        }
        m_metaGroup->addElement(std::move(element), context);
    }
    return true;
}

void SFDicomFile::checkSOPClassRules(SFErrorList* errors) {
    SOPClassInfo* sopClass =
        m_dictionary ? m_dictionary->findSOPClass(getTrimmedString(0x0008, 0x0016)) : nullptr;
    if (!sopClass) {
        return;
    }
    for (const auto& rule : *sopClass) {
        SFElementBase* e = getElement(rule->group, rule->element);
        if (rule->typeCode == 0 && !e) {
            errors->add(LOG_ERROR, rule->group, rule->element, -1, -1, SFFault::Type1Absent,
                        message(kMsgType1Absent));
        } else if (rule->typeCode == 0 && e->isEmpty()) {
            errors->add(LOG_ERROR, rule->group, rule->element, static_cast<std::int64_t>(e->startPosition()),
                        static_cast<std::int64_t>(e->endPosition()), SFFault::Type1Empty,
                        message(kMsgType1Empty));
            e->markInvalid();
        } else if (rule->typeCode == 1 && !e) {
            errors->add(LOG_ERROR, rule->group, rule->element, -1, -1, SFFault::Type2Absent,
                        message(kMsgType2Absent));
        }
    }
}

bool SFDicomFile::read(ZubStream& stream, std::uint64_t length, bool deferPixels, const char* defaultSyntax,
                       LogWriter* log, SFErrorList* errors) {
    const std::string fallback = defaultSyntax ? defaultSyntax : "";
    if (length < 128) {
        return fail(log, message(kMsgStreamSize, static_cast<long>(length)));
    }
    if (!stream.isSeekable()) {
        MemZubStream copy;
        if (!copy.loadFromStream(stream, length)) {
            return fail(log, message(kMsgStreamSize, static_cast<long>(length)));
        }
        return read(copy, length, deferPixels, defaultSyntax, log, errors);
    }
    const bool savedSwap = stream.getSwap();
    struct SwapRestore {
        ZubStream& s;
        bool swap;
        ~SwapRestore() { s.setSwap(swap); }
    } restore{stream, savedSwap};
    stream.setSwap(false);
    // The time is taken only for the log line that reports it (a header scan logs nothing).
    const bool logsTime = log != nullptr && log->outputLevel <= 0;
    const auto started =
        logsTime ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    clearForRead();
    const std::uint64_t start = stream.position();
    bool hasMeta = false;
    const SyntaxInfo* metaSyntax = nullptr; // the record of the meta header's transfer syntax
    try {
        char magic[4] = {};
        if (!stream.seek(128, 1)) {
            return fail(log, message(kMsgStreamSize, static_cast<long>(length)));
        }
        hasMeta = stream.read(magic, 4) == 4 && std::memcmp(magic, "DICM", 4) == 0;
        if (hasMeta && !readMetaHeader(stream, log, metaSyntax)) {
            return fail(log, message(kMsgBadTagStructure));
        }
    } catch (const ZubReadException&) {
        return fail(log, message(kMsgBadTagStructure));
    }
    if (!hasMeta) {
        m_transferSyntax = fallback.empty() ? uids::kImplicitVRLittleEndian : fallback;
        if (errors) {
            errors->add(LOG_WARNING, 0xFFFF, 0xFFFF, 0, 0, SFFault::NoMetaHeader, message(kMsgNoMetaHeader));
        }
        if (!stream.seek(static_cast<std::int64_t>(start), 0)) {
            return fail(log, message(kMsgStreamSize, static_cast<long>(length)));
        }
    }
    if (!resolveSyntax(log, metaSyntax)) {
        return false;
    }
    stream.setSwap(m_syntax->encoding == kExplicitBig);
    const ReadContext context{.dictionary = m_dictionary,
                              .encoding = m_syntax->encoding,
                              .deferPixels = deferPixels,
                              .log = log,
                              .errors = errors};
    if (!parse(stream, context, stream.getRemaining())) {
        if (hasMeta || !fallback.empty()) {
            return fail(log, message(kMsgBadTagStructure));
        }
        if (errors) {
            errors->add(LOG_WARNING, 0xFFFF, 0xFFFF, 0, 0, SFFault::ImplicitReadRetried,
                        message(kMsgImplicitReadRetried));
        }
        stream.setSwap(false);
        if (!stream.seek(static_cast<std::int64_t>(start), 0)) {
            return fail(log, message(kMsgStreamSize, static_cast<long>(length)));
        }
        if (read(stream, length, deferPixels, uids::kExplicitVRLittleEndian, log, errors)) {
            return true;
        }
        // Only a meta header can name big endian: say that it is what is missing.
        return startsExplicitBigEndian(stream, start) ? fail(log, message(kMsgBigEndianWithoutMeta)) : false;
    }
    createCharsetControl();
    if (errors) {
        validate(errors, m_dictionary, getCharsetControl());
        checkSOPClassRules(errors);
    }
    if (logsTime) {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        log->writeFormat(LOG_PERFORM, "DICOM opened. (%ldbyte/%ldmsec) id:%x", static_cast<long>(length),
                         static_cast<long>(ms.count()), static_cast<unsigned>(::syscall(SYS_gettid)));
    }
    return true;
}

bool SFDicomFile::read(LogWriter* log, ZubStream& stream, bool deferPixels, const char* defaultSyntax) {
    return read(stream, stream.getLength(), deferPixels, defaultSyntax, log, nullptr);
}

bool SFDicomFile::readMemory(const std::uint8_t* bytes, std::uint64_t length, const char* defaultSyntax,
                             LogWriter* log, SFErrorList* errors) {
    MemZubStream memory;
    memory.attach(bytes, length);
    return read(memory, length, false, defaultSyntax, log, errors);
}

bool SFDicomFile::readWhole(ZubLocalFile& file, const std::uint8_t* prefix, std::size_t prefixLength,
                            std::uint64_t length, const char* defaultSyntax, LogWriter* log,
                            SFErrorList* errors) {
    // A file that shrank since its first block was read is parsed as far as it was read.
    const std::uint64_t total = std::max<std::uint64_t>(length, prefixLength);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total));
    std::memcpy(bytes.get(), prefix, prefixLength);
    const auto rest = static_cast<std::size_t>(total - prefixLength);
    if (file.read(bytes.get() + prefixLength, rest) != rest) {
        if (log) {
            log->write(LOG_ERROR, "DICOM Stream Clone Error!");
        }
        return fail(log, message(kMsgOpenFailed));
    }
    return readMemory(bytes.get(), total, defaultSyntax, log, errors);
}

bool SFDicomFile::readFromFile(const std::string& path, bool readInPlace, const char* defaultSyntax,
                               LogWriter* log, SFErrorList* errors) {
    std::optional<ZubLocalFile> file; // in place: a header scan opens thousands
    try {
        file.emplace(path, ZubLocalFile::Mode::Read);
    } catch (const ZubFileException&) {
        return fail(log, message(kMsgOpenFailed));
    }
    if (!readInPlace) {
        std::uint8_t* block = firstBlock();
        const std::size_t got = file->readOnce(block, kFirstBlockSize);
        if (got < kFirstBlockSize) {
            return readMemory(block, got, defaultSyntax, log, errors);
        }
        const std::uint64_t length = file->getLength();
        if (length <= kWholeReadLimit) {
            return readWhole(*file, block, got, length, defaultSyntax, log, errors);
        }
        file->seek(0, 0);
    }
    FileZubStream stream(&*file, true, false);
    const std::uint64_t length = stream.getLength();
    if (readInPlace || canReadFileInPlace(path)) {
        return read(stream, length, readInPlace, defaultSyntax, log, errors);
    }
    MemZubStream memory;
    if (!memory.loadFromStream(stream, length)) {
        if (log) {
            log->write(LOG_ERROR, "DICOM Stream Clone Error!");
        }
        return fail(log, message(kMsgOpenFailed));
    }
    file.reset();
    return read(memory, length, false, defaultSyntax, log, errors);
}

bool SFDicomFile::open(const std::string& path, bool readInPlace, const char* defaultSyntax, LogWriter* log,
                       SFErrorList* errors) {
    if (log) {
        log->write(LOG_DEBUG, "open the file: " + path);
    }
    try {
        return readFromFile(path, readInPlace, defaultSyntax, log, errors);
    } catch (const ZubFileException& e) {
        return fail(log, message(kMsgOpenFailedWithReason, std::string(e.what()).substr(0, 260)));
    } catch (const std::exception& e) {
        return fail(log, message(kMsgReadFailed, std::string(e.what())));
    }
}

bool SFDicomFile::open(LogWriter* log, const std::string& path, bool readInPlace, const char* defaultSyntax) {
    return open(path, readInPlace, defaultSyntax, log, nullptr);
}
