#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFElementSet.h"
#include "dicom/internal/ShortText.h"

class CTagDic;
class LogWriter;
class MultibyteCtrl;
class SyntaxInfo;
class ZubLocalFile;
class ZubStream;
namespace util {
class SyncDataBuffer;
}
namespace dicom_internal {
class JsonReader;
}

/// A DICOM file in memory: the data set, the file meta information, the transfer syntax with its
/// record, the character-set control of the data set, the text of the last error and a reference
/// count for holders that share it.
class SFDicomFile : public SFElementSet {
public:
    explicit SFDicomFile(const CTagDic* dictionary);
    ~SFDicomFile() override;

    /// Sharing: a holder calls addRef when it takes the file and release when it drops it; the
    /// release that brings the count to 0 or below deletes the file (made with new).
    void addRef();
    void release();

    // Reading.
    /// Reads a DICOM file (preamble, DICM, meta header), or a bare data set (encoded as defaultSyntax says,
    /// else implicit VR little endian, then explicit little endian when that fails), from the stream
    /// position.
    bool read(ZubStream& stream, std::uint64_t length, bool deferPixels, const char* defaultSyntax,
              LogWriter* log, SFErrorList* errors);
    bool read(LogWriter* log, ZubStream& stream, bool deferPixels, const char* defaultSyntax);
    /// Opens and reads a file; with readInPlace the pixel data stays in the file, to be loaded
    /// later from the recorded positions (loadPixelFragment).
    bool open(const std::string& path, bool readInPlace, const char* defaultSyntax, LogWriter* log,
              SFErrorList* errors);
    bool open(LogWriter* log, const std::string& path, bool readInPlace, const char* defaultSyntax);
    /// Sets the transfer syntax UID and record from an encoding and a compression kind; false.
    bool setTransferSyntax(int encoding, int compression);
    /// The record's compression kind, -1 without a record.
    int getCompressionType() const;
    /// A new character-set control from (0008,0005).
    void createCharsetControl();
    /// Reads a DICOMweb JSON metadata answer (an array of data set objects) into the file.
    bool readJson(const std::string& json, LogWriter* log, const char* defaultSyntax);

    // Writing.
    /// The whole DICOM file: preamble, "DICM", a rebuilt meta header (always explicit VR little
    /// endian) and the data set in the transfer syntax. False without a transfer syntax.
    bool write(ZubStream& stream, bool groupLengths);
    /// Saves to a temporary file beside the path and renames it over the path; a failure leaves
    /// any old file as it was.
    bool save(const std::string& path, bool groupLengths);
    /// The data set alone in an encoding (0, 1 or 2), without preamble, meta header or group
    /// lengths; pixel data encapsulated when the transfer syntax is compressed.
    bool writeDataSet(ZubStream& stream, int encoding);
    std::unique_ptr<SFDicomFile> clone(bool skipPixelBytes) const;
    void copyFrom(const SFDicomFile& source, bool skipPixelBytes);
    /// Recomputes (0008,0005) from the texts of the data set (Japanese interface).
    void updateSpecificCharacterSet(bool reset);
    void resolveCharacterSet(const std::string& requested, std::string& result);
    /// Switches the control to "ISO_IR 192" when its converter is in UTF-8 mode and the text is
    /// empty or names 192; the text receives the new value.
    void switchToUtf8(std::string& characterSet);
    bool hasCharsetConverter() const;
    /// Converts the texts to the target character set and applies the SOP class's attribute
    /// rules; false (with the last error text) when a Type 1 attribute is missing or empty.
    bool prepareForTransfer(const std::string& targetCharacterSet);

    // Image attributes.
    bool getWindowCenterWidth(double& center, double& width, int frame, int windowIndex) const;
    bool getPixelSpacing(double& columnSpacing, double& rowSpacing, int frame) const;
    void setSpacingRule(int rule) { m_spacingRule = rule >= 1 && rule <= 8 ? rule : 0; }
    int getSpacingRule() const { return m_spacingRule; }
    bool getPaletteLUT(std::uint8_t* table, int sizeExponent, int colour) const;
    bool getOverlayData(const std::uint8_t*& data, std::uint32_t& length, std::uint16_t overlayGroup) const;
    bool getPixelFragment(const std::uint8_t*& data, std::uint32_t& length, int index) const;
    bool loadPixelFragment(util::SyncDataBuffer& buffer, ZubStream& stream, int index) const;

    // What the other subsystems consult after a read.
    const CTagDic* getDictionary() const { return m_dictionary; }
    std::string_view getTransferSyntaxUID() const { return m_transferSyntax; }
    void setTransferSyntaxUID(const std::string& uid);
    const SyntaxInfo* getSyntaxInfo() const { return m_syntax; }
    const SFElementGroup* getMetaGroup() const { return m_metaGroup.get(); }
    std::string_view getMediaStorageSOPClassUID() const { return m_mediaClass; }
    std::string_view getMediaStorageSOPInstanceUID() const { return m_mediaInstance; }
    /// The (0002,0003) the next write puts into the meta header.
    void setMediaStorageSOPInstanceUID(const std::string& uid) { m_mediaInstance = uid; }
    std::string_view getImplementationClassUID() const { return m_implementationClass; }
    std::string_view getImplementationVersionName() const { return m_implementationVersion; }
    void setImplementation(const std::string& classUID, const std::string& versionName);
    const std::string& getLastError() const { return m_lastError; }
    MultibyteCtrl* getCharsetControl() const { return m_charset ? &*m_charset : nullptr; }
    int getReferenceCount() const;

    /// The frame-time caches of the Frame Time Vector: cumulative times and increments. Every
    /// record of the instance shares them, so use runs under the file's own lock; the first
    /// reader finds them empty and fills them.
    void useFrameTimeCaches(const std::function<void(std::vector<double>& cumulative,
                                                     std::vector<double>& increments)>& use) const;

private:
    friend class dicom_internal::JsonReader;
    /// Takes the text of a meta attribute into its field (the five the file keeps).
    void takeMetaText(std::uint16_t element, const std::string& text);
    /// The field of a meta attribute the file keeps, null for the others.
    dicom_internal::ShortText* metaTextField(std::uint16_t element);
    bool fail(LogWriter* log, const std::string& text);
    /// Looks the transfer syntax up (unless found is its record already); false (with the
    /// error) when it is empty, unknown or unsupported.
    bool resolveSyntax(LogWriter* log, const SyntaxInfo* found);
    void clearForRead();
    /// Reads the meta group; syntax becomes the record of its transfer syntax, when it names one.
    bool readMetaHeader(ZubStream& stream, LogWriter* log, const SyntaxInfo*& syntax);
    void checkSOPClassRules(SFErrorList* errors);
    bool readFromFile(const std::string& path, bool readInPlace, const char* defaultSyntax, LogWriter* log,
                      SFErrorList* errors);
    /// Reads the rest of an open file of length bytes whose first prefixLength bytes are read
    /// already (into prefix), and parses the whole from memory.
    bool readWhole(ZubLocalFile& file, const std::uint8_t* prefix, std::size_t prefixLength,
                   std::uint64_t length, const char* defaultSyntax, LogWriter* log, SFErrorList* errors);
    /// Parses length bytes in memory, pixel data included (the bytes need not outlive the call).
    bool readMemory(const std::uint8_t* bytes, std::uint64_t length, const char* defaultSyntax,
                    LogWriter* log, SFErrorList* errors);
    void buildMetaHeader(SFElementSet& meta) const;

    const CTagDic* m_dictionary;
    /// Inside the file object, not a heap block of its own: a header scan makes one a file. The
    /// control is handed out for changes even from a const file, as callers convert through it.
    mutable std::optional<MultibyteCtrl> m_charset;
    std::unique_ptr<SFElementGroup> m_metaGroup;
    // The meta texts without a heap block each (a header scan reads them from every file).
    dicom_internal::ShortText m_transferSyntax;
    const SyntaxInfo* m_syntax = nullptr;
    dicom_internal::ShortText m_mediaClass;
    dicom_internal::ShortText m_mediaInstance;
    dicom_internal::ShortText m_implementationClass;
    dicom_internal::ShortText m_implementationVersion;
    std::string m_lastError;
    mutable std::mutex m_lock;
    int m_refCount = 0;
    int m_spacingRule = -1;
    mutable std::vector<double> m_cumulativeFrameTimes;
    mutable std::vector<double> m_frameTimeIncrements;
};

/// Splits text at the delimiter characters (empty tokens kept) and converts the first n tokens,
/// blanks removed, into values; places beyond the token count are not written. A token that is
/// not a number throws std::invalid_argument.
void splitDoubles(const std::string& text, const char* delimiters, double* values, int n);
