#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/system/Subject.h"
#include "records/ImageAttribute.h"
#include "records/ImageHeader.h"
#include "records/ImageInfoList.h"

class StudyInfo;
class DisplayProfile;

/// The record of one image, or of one frame of a multi-frame image: its attribute texts, the
/// two headers parsed from them and from its DICOM data, its frame records and a linked
/// image. The pixel image and the display state join it where they are built.
class ImageInfo : public Subject {
public:
    static constexpr int kAttributeCount = 62;
    /// Which header is active: the attribute header (server-rendered images) or the file
    /// header when it exists.
    enum HeaderMode : int { kAttributeHeaderMode = 1, kFileHeaderMode = 2 };

    /// An empty record of a study. thinSlice: later fetches of the image go to the ThinSlice
    /// server of the study's image server.
    ImageInfo(StudyInfo* owner, bool thinSlice, std::uint8_t skipModalityLut);
    ~ImageInfo() override;
    ImageInfo(const ImageInfo&) = delete;
    ImageInfo& operator=(const ImageInfo&) = delete;

    /// Makes this record a copy of another; with headerOnly neither frames, linked image nor
    /// view state are copied.
    void copy(const ImageInfo& source, bool headerOnly);
    /// A new record of the same owner copying this one; unless noFrames, with copies of its
    /// frames and linked image. The caller owns it.
    ImageInfo* clone(bool noFrames) const;
    /// A full copy showing frame n.
    ImageInfo* createFrame(int n) const;
    /// Replaces the frame records by full copies of the source's.
    void copyFrames(const ImageInfo& source);
    /// Makes the record a frame record of this one, which then owns it.
    void addFrame(ImageInfo* frame);
    /// Releases everything the record holds.
    void clear();

    /// The attribute's text; empty when unset.
    const std::string& getAttribute(ImageAttribute attribute) const {
        return getAttribute(attributeIndex(attribute));
    }
    /// Attribute n (0 to 61), for code that walks the attributes by number.
    const std::string& getAttribute(int index) const { return m_attributes[static_cast<std::size_t>(index)]; }
    /// Stores the text without trailing blanks and feeds it (as given) to the attribute header.
    void setAttribute(ImageAttribute attribute, const std::string& text);
    void setAttribute(ImageAttribute attribute, const char* text);

    int getFrameNumber() const { return m_frameNumber; }
    int getFrameCount() const { return m_frameCount; }
    void setFrameCount(int count) { m_frameCount = count; }
    /// Attribute 29 as a number; 1 when empty or not a number.
    int getNumberOfFrames() const;
    /// Attribute 29 for a movie image (at least 1), else 1.
    int getMovieFrameCount() const;
    /// Series number, "-<part>" appended for a sub-series part.
    std::string getSeriesKey() const;
    std::string getSopInstanceUID(bool raw = false) const;
    std::string getSeriesInstanceUID(bool raw = false) const;
    void setSopInstanceUIDOverride(const std::string& uid) { m_sopInstanceUidOverride = uid; }
    void setSeriesUIDOverride(const char* uid) { m_seriesUidOverride = uid ? uid : ""; }
    bool isSecondaryCapture() const;

    /// This record when it shows frame n, else the record of the same instance and frame in
    /// the owner's series; null when none.
    ImageInfo* findFrame(int n) const;
    /// Appends the records of the owner's series that show the same instance.
    bool collectInstanceFrames(ImageInfoList& list) const;
    const ImageInfoList& getFrames() const { return m_frames; }
    /// Takes the frame record out of the list; the caller owns it.
    ImageInfo* takeFrame(std::size_t index);
    ImageInfo* getLinkedImage() const { return m_linkedImage; }
    void setLinkedImage(ImageInfo* image, bool owns);
    /// Hands the linked record to the caller.
    ImageInfo* takeLinkedImage();
    ImageInfo* getParentImage() const { return m_parent; }

    StudyInfo* getOwner() const { return m_owner; }
    void setOwner(StudyInfo* owner) { m_owner = owner; }
    bool isThinSlice() const { return m_thinSlice; }
    std::uint8_t getSkipModalityLut() const { return m_skipModalityLut; }
    DisplayProfile* getProfile() const { return m_profile; }
    /// Lends a profile to the record, its frames and its linked image.
    void setProfile(DisplayProfile* profile);

    /// Sub-series part the image was split into; 0 when not split.
    int getSplitPart() const { return m_splitPart; }
    void setSplitPart(int part) { m_splitPart = part; }
    bool isMultiFrame() const { return m_multiFrame; }
    /// True when the flag changed.
    bool setMultiFrame(bool multiFrame);
    bool isSplitFrame() const { return m_splitFrame; }
    void setSplitFrame(bool split) { m_splitFrame = split; }
    bool isPaired() const { return m_paired; }
    void setPaired(bool paired) { m_paired = paired; }
    bool isMixedSource() const { return m_mixedSource; }
    void setMixedSource(bool mixed) { m_mixedSource = mixed; }
    bool isFlagged() const { return m_flagged; }
    void setFlagged(bool flagged) { m_flagged = flagged; }
    /// Fixed slice location and thickness that the attributes 17 and 18 no longer change.
    void setSliceOverride(bool on, double location, double thickness);

    /// The active header, or null.
    const ImageHeader* getHeader() const;
    ImageHeader* getAttributeHeader() const { return m_attributeHeader.get(); }
    ImageHeader* getFileHeader() const { return m_fileHeader.get(); }
    void setFileHeader(std::unique_ptr<ImageHeader> header);
    void discardFileHeader();
    int getHeaderMode() const { return m_headerMode; }
    void setHeaderMode(int mode) { m_headerMode = mode; }
    /// Which header answers: 1 the attribute header, 2 the file header; 0 without header.
    int getHeaderSource() const;
    bool hasSliceLocation() const;
    bool hasSliceThickness() const;
    bool hasImagePosition() const;
    bool hasOrientation() const;
    /// The server compression code (0, 1, 2) of the attribute header; -1 without it.
    int getCompressionType() const;
    /// The attribute by which slices of the image order for a sort kind; -1 when none.
    int getSliceSortAttribute(int kind) const;

    const std::string& getDicomPath() const { return m_dicomPath; }
    void setDicomPath(const std::string& path) { m_dicomPath = path; }
    const std::string& getJpegPath() const { return m_jpegPath; }
    void setJpegPath(const std::string& path) { m_jpegPath = path; }
    bool hasJpegPath() const { return !m_jpegPath.empty(); }
    const std::string& getAnnotationPath() const { return m_annotationPath; }
    void setAnnotationPath(const std::string& path) { m_annotationPath = path; }

    void setError(int code, const std::string& text);
    const std::string& getLastError() const { return m_errorText; }
    int getErrorCode() const { return m_errorCode; }

    /// Guards the record's pixel data; taken through ImageInfoLocker.
    std::recursive_timed_mutex& getMutex() const { return m_mutex; }

private:
    void deleteFrames();
    ImageInfo* newSibling() const;

    StudyInfo* m_owner;
    int m_splitPart = 0;
    std::array<std::string, kAttributeCount> m_attributes;
    std::unique_ptr<ImageHeader> m_attributeHeader;
    std::unique_ptr<ImageHeader> m_fileHeader;
    DisplayProfile* m_profile = nullptr;
    bool m_thinSlice;
    std::uint8_t m_skipModalityLut;
    std::string m_dicomPath;
    std::string m_jpegPath;
    std::string m_annotationPath;
    int m_headerMode = kFileHeaderMode;
    ImageInfo* m_linkedImage = nullptr;
    bool m_ownsLinkedImage = false;
    ImageInfoList m_frames{false};
    ImageInfo* m_parent = nullptr;
    int m_frameNumber = 0;
    int m_frameCount = 0;
    bool m_sliceOverride = false;
    double m_sliceLocationOverride = 0;
    double m_sliceThicknessOverride = 0;
    bool m_multiFrame = false;
    bool m_splitFrame = false;
    bool m_paired = false;
    bool m_mixedSource = false;
    bool m_flagged = false;
    std::string m_sopInstanceUidOverride;
    std::string m_seriesUidOverride;
    int m_errorCode = 0;
    std::string m_errorText;
    mutable std::recursive_timed_mutex m_mutex;
};
