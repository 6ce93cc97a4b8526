#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/system/Subject.h"
#include "dicom/DicomFileRef.h"
#include "image/ImageView.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "records/image/ImageAttribute.h"
#include "records/image/ImageDisplayState.h"
#include "records/image/ImageGeometryState.h"
#include "records/image/ImageHeader.h"
#include "records/image/ImageLookUpTables.h"
#include "records/image/ImageZoomState.h"
#include "records/image/UltrasoundRegion.h"
#include "records/study/ImageInfoList.h"

class StudyInfo;
class dPoint;
class SeriesInfo;
class DisplayProfile;
class SFDicomFile;
class SFElementSet;
class MultibyteCtrl;
class ImageShutter;
class OpacityData;
class OpacityList;
class CVoilutCntrl;
class MammoParam;
class ImageAnnotationSet;
class ImagePerfusionRois;
class ZubImage;
class DIBBuffer;
class CTagDic;
class IniFile;
class ImageAnnotationObject;
class VoiManager;
class ZubStream;
class LogWriter;
class ImageOverlayList;
class CBitmapEx;
struct PlaneMapping;
struct WindowInitSettings;
namespace platform::gfx {
class Dc;
}
namespace util {
class SyncDataBuffer;
}

/// The record of one image, or of one frame of a multi-frame image: its attribute texts, the
/// two headers parsed from them and from its DICOM data, its frame records and a linked
/// image. The pixel image and the display state join it where they are built.
class ImageInfo : public Subject, public ImageView {
public:
    static constexpr int kAttributeCount = 62;

    /// A small holder each record makes when it is reset: a back link, a word of flags and two
    /// owned blocks. Setting or computing the window clears flag bits 0 and 1.
    class AsyncTasks {
    public:
        explicit AsyncTasks(ImageInfo* owner) : m_owner(owner) {}
        virtual ~AsyncTasks() = default;
        ImageInfo* getOwner() const { return m_owner; }
        std::uint32_t getFlags() const { return m_flags; }
        void setFlags(std::uint32_t flags) { m_flags = flags; }
        void clearWindowFlags() { m_flags &= ~std::uint32_t{3}; }

    private:
        ImageInfo* m_owner;
        std::uint32_t m_flags = 0;
        std::unique_ptr<std::vector<std::uint8_t>> m_blocks[2];
    };

    /// Where the current window came from.
    enum WindowSource : int { kWindowFromHeader = 0, kWindowExplicit = 1, kWindowAutomatic = 2 };
    /// Which header is active: the attribute header (server-rendered images) or the file
    /// header when it exists.
    enum HeaderMode : int { kAttributeHeaderMode = 1, kFileHeaderMode = 2 };

    /// An empty record of a study. thinSlice: later fetches of the image go to the ThinSlice
    /// server of the study's image server.
    ImageInfo(StudyInfo* owner, bool thinSlice, std::uint8_t skipModalityLut);
    /// A copy of another record (attributes, headers, DICOM object, display state, frames and
    /// linked image) with its own skip flag.
    ImageInfo(const ImageInfo& source, bool sharedClone, std::uint8_t skipModalityLut);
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
    /// Replaces the frame records by full copies of the source's, each with a clone of its
    /// frame's pixel image (sharing the source's storage when sharedClone).
    void copyFrames(const ImageInfo& source, bool sharedClone);
    /// Replaces the pixel image (and, unless noFrames, the frames' and the linked image's) by
    /// clones of the source's.
    void copyPixelsFrom(const ImageInfo& source, bool sharedClone, bool noFrames);
    /// Deletes the pixel image (and, unless thisOnly, the frames' pixel images); clears the
    /// image mark and the changed mark. The rest of the record stays.
    void releaseImage(bool thisOnly);
    /// The pixels were loaded again through the attribute header after a failed load (the
    /// export's retry). The mark travels with the pixel image and is cleared when it is released.
    bool isLoadedByRetry() const { return m_imageMark; }
    void setLoadedByRetry(bool loaded) { m_imageMark = loaded; }
    /// The pixel image, null before one is built.
    ZubImage* getPixelImage() const { return m_pixelImage.get(); }
    /// Releases the pixel images of the record and its frames and takes the given one.
    void setPixelImage(std::unique_ptr<ZubImage> image);
    /// The same under the name image fetch uses.
    void setDecodedImage(std::unique_ptr<ZubImage> image);
    /// The overlays the record adds to every pixel image built for it; made when create.
    ImageOverlayList* getOverlays(bool create);
    /// The cached bitmap shown in place of the pixel image; null when none.
    CBitmapEx* getBitmap() const { return m_bitmap; }
    /// Replaces the bitmap (the old one deleted when owned); with owns the record deletes it.
    void setBitmap(CBitmapEx* bitmap, bool owns);
    bool hasNoLocalBitmap() const { return m_noLocalBitmap; }
    void setNoLocalBitmap(bool none) { m_noLocalBitmap = none; }
    /// Loads the ".bmp" beside the DICOM file (same folder and base name) as the cached bitmap;
    /// true at once when one is cached. Without a DICOM path or a loadable bitmap it marks the
    /// record as having none (no later search) and answers false.
    bool loadSideBitmap(LogWriter* log);
    /// The images of a local study that are fetched from the image server.
    bool isServerCopy() const { return m_serverCopy; }
    void setServerCopy(bool copy) { m_serverCopy = copy; }
    /// A frame record that takes no header shared by the other frames of its instance.
    bool isExcludedFromSharing() const { return m_excludedFromSharing; }
    void setExcludedFromSharing(bool excluded) { m_excludedFromSharing = excluded; }
    /// Moves the record's display state onto a fresh pixel image: mammography orientation,
    /// SUV, VOI LUT choice, the first window, rescale, mask, value factor, modality LUT, the
    /// display switches, square pixels and the zoom as a fit. Nothing without a pixel image.
    void applyDisplaySettings();
    /// Replaces (and deletes) the modality LUT, the image server's table included, and writes
    /// it into the pixel image's stored values when there is one. True.
    bool setLut(std::unique_ptr<OpacityData> lut);
    OpacityData* getLut() const { return m_tables.modality.get(); }
    /// Makes the record a frame record of this one, which then owns it, handing it this
    /// record's invert, threshold switch, colour map, palette, filter and rotation.
    void addFrame(ImageInfo* frame);
    /// Releases everything the record holds.
    void clear();
    /// Gives every member its initial value and a new AsyncTasks; frees nothing else.
    void reset();
    /// Hands the view state (view box, rotation, mirror, zoom and pan) to the frames and the
    /// linked image and marks them changed.
    void syncDisplayState(bool dropCaches);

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
    /// An ultrasound image: one of the ultrasound SOP classes, or a secondary capture of
    /// modality US.
    bool isUltrasound() const;

    /// This record when it shows frame n, else the record of the same instance and frame in
    /// the owner's series (found by series key through the sub-series parts when splitAware);
    /// null when none.
    ImageInfo* findFrame(int n, bool splitAware = false) const;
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
    /// Lends a profile to the record, its frames and its linked image. A record that had none
    /// takes its header mode, first window, display switches, SUV switch and zoom from it.
    void setProfile(DisplayProfile* profile);
    /// The three scaling values and the scaling ratio the profile gave.
    int getScaling(int index) const { return m_display.scaling[static_cast<std::size_t>(index)]; }
    double getScalingRatio() const { return m_display.scalingRatio; }
    bool isSuvEnabled() const { return m_display.suvSwitch; }
    /// The SUV factor could be computed when the display settings were applied.
    bool isSuvAvailable() const { return m_display.suvAvailable; }
    /// The values are shown as body-weight SUV: the switch is on and a factor was found (the
    /// decoded image then holds it). Measurements convert to SUV only then.
    bool showsSuv() const { return m_display.suvSwitch && m_display.suvAvailable; }
    double getUpperWindowBound() const { return m_display.upperWindowBound; }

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
    /// The attribute header, made empty when there is none.
    ImageHeader& makeAttributeHeader();
    ImageHeader* getFileHeader() const { return m_fileHeader.get(); }
    void setFileHeader(std::unique_ptr<ImageHeader> header);
    void discardFileHeader();
    int getHeaderMode() const { return m_headerMode; }
    /// Each record of the record, its frames and linked image whose mode differs releases its
    /// pixel image, takes the mode and forgets its automatic window and VOI LUTs.
    void setHeaderMode(int mode);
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
    /// The values of attribute 16 or 17 (as z) or the image position (21) of the active header;
    /// false without header or for another attribute.
    bool getSortPosition(int attribute, double& x, double& y, double& z) const;
    /// The signed distance of this record from the other along attribute 16 (axis 1), 17 (axis
    /// 0) or 21 (the axis of the largest coordinate difference: 2 z, 3 y, 4 x; the preferred
    /// axis wins a near tie within the position tolerance). False when it cannot tell.
    bool compareSlicePosition(const ImageInfo& other, int attribute, int& axis, double& distance,
                              int preferredAxis) const;
    // The building blocks of the viewer hand-off order; each is negative when this record
    // comes first and 0 when the two keep their listed order.
    /// The owning studies by date number, time number, then Study Instance UID.
    int compareStudyOrder(const ImageInfo& other) const;
    /// Flagged records last; then image key (when both have one), series number, split part,
    /// Series Instance UID.
    int compareSeriesOrder(const ImageInfo& other) const;
    /// Mammography views first, by view number, name and laterality; frames of one instance by
    /// frame number; other records equal.
    int compareViewOrder(const ImageInfo& other) const;
    /// Key 0 instance number, 1 slice location, 2 position along the slice normal (the larger
    /// first along an axis whose flag is set), 3 content time, 4 instance creation date and
    /// time; other keys 0.
    int compareSortKey(int key, const ImageInfo& other, bool zDescending, bool xDescending,
                       bool yDescending) const;
    int compareSopInstanceUID(const ImageInfo& other) const;
    /// Exactly one of the two has an image orientation, or a direction cosine differs by more
    /// than the accuracy.
    bool orientationDiffers(const ImageInfo& other, double accuracy) const;
    double getPositionTolerance() const { return m_positionTolerance; }
    void setPositionTolerance(double tolerance) { m_positionTolerance = tolerance; }
    /// The presentation kind and scale: under kind 3 some annotations dash their guide lines at
    /// the line width, and with a scale above 1 enlarge their marks and heads by it.
    int getPresentationKind() const { return m_presentationKind; }
    void setPresentationKind(int kind) { m_presentationKind = kind; }
    double getPresentationScale() const { return m_presentationScale; }
    void setPresentationScale(double scale) { m_presentationScale = scale; }
    /// The scale marks and heads grow by: the presentation scale under presentation kind 3
    /// when it is above 1, else 0.
    double getEnlargingScale() const {
        return m_presentationKind == 3 && m_presentationScale > 1 ? m_presentationScale : 0;
    }

    const std::string& getDicomPath() const { return m_dicomPath; }
    void setDicomPath(const std::string& path) { m_dicomPath = path; }
    /// Local path of a server-rendered image file; when set the image is fetched rendered.
    const std::string& getRenderedFilePath() const { return m_renderedFilePath; }
    void setRenderedFilePath(const std::string& path) { m_renderedFilePath = path; }
    bool hasRenderedFilePath() const { return !m_renderedFilePath.empty(); }
    const std::string& getAnnotationPath() const { return m_annotationPath; }
    void setAnnotationPath(const std::string& path) { m_annotationPath = path; }

    // The DICOM object: one reference held. imagerec/ImageRecordDicom.h attaches it and reads
    // the record's texts, tables and pixels from it.
    SFDicomFile* getDicom() const { return m_dicom.get(); }
    /// Holds the file (null: none) and marks whether the attribute header was rebuilt from it.
    void attachDicom(SFDicomFile* file, bool rebuiltFromFile);
    /// Drops the reference on the DICOM object.
    void releaseDicom();
    /// Forgets the DICOM object without releasing it: the caller has taken over the reference.
    void detachDicom();
    bool isRebuiltFromFile() const { return m_rebuiltFromFile; }
    /// A DICOMweb export always fetches the frames one by one, whatever the file's compression.
    bool isAlwaysRetrieveFrames() const { return m_alwaysRetrieveFrames; }
    void setAlwaysRetrieveFrames(bool always) { m_alwaysRetrieveFrames = always; }
    /// Exports of this image write Patient Comments.
    bool writesPatientComments() const { return m_writePatientComments; }
    void setWritePatientComments(bool write) { m_writePatientComments = write; }

    // Owned parts made on demand; null when missing and not to be created, or when no
    // annotation library is installed.
    ImageAnnotationSet* getAnnotation(bool create);
    ImageAnnotationSet* getSecondAnnotation() const { return m_secondAnnotation.get(); }
    ImagePerfusionRois* getPerfusionROItation(bool create);
    ImageShutter* getDisplayShutter() const { return m_shutter.get(); }
    void setDisplayShutter(std::unique_ptr<ImageShutter> shutter);
    void setMammoParam(std::unique_ptr<MammoParam> param);
    MammoParam* getMammoParam() const { return m_mammoParam.get(); }
    /// Stores the image class in the mammography parameters when they name a view kind.
    void setMammoImageClass(int imageClass);
    /// The view kind of the mammography parameters, -1 without them.
    int getMammoViewKind() const;
    /// The mammography parameters name a view kind and their image class is 0 or 3.
    bool isMammoClassZeroOrThree() const;
    bool areMammoFlipsApplied() const { return m_mammoFlipsApplied; }
    /// Laterality of the mammography parameters: 0 right, 1 left, -1 without them.
    int getLaterality() const;
    std::string getMammoViewName() const;
    /// Acquisition Time as a number (hhmmss with fraction), 0 while not cached.
    double getAcquisitionTime() const { return m_acquisitionTime; }
    void setAcquisitionTime(double time) { m_acquisitionTime = time; }

    // Look-up tables and the display state as values, for the readers of the DICOM object.
    ImageLookUpTables& lookUpTables() { return m_tables; }
    ImageDisplayState& displayState() { return m_display; }
    OpacityData* getModalityLut() const { return m_tables.modality.get(); }
    OpacityList* getVoiLutList() const { return m_tables.voiList.get(); }
    CVoilutCntrl* getVoiLutControl() const { return m_tables.voiControl.get(); }
    int getChosenVoiLut() const { return m_display.chosenVoiLut; }
    /// 1 when the VOI LUT Function is SIGMOID.
    int getVoiLutFunction() const { return m_display.voiLutFunction; }
    bool hasPixelPadding() const { return m_display.pixelPaddingPresent; }
    int getPixelPaddingValue() const { return m_display.pixelPaddingValue; }

    /// The four tooth masks of a dental image: bits 0-7 permanent, 8-12 deciduous teeth.
    std::uint16_t getToothMask(int index) const { return m_toothMasks[static_cast<std::size_t>(index)]; }
    void setToothMasks(const std::array<std::uint16_t, 4>& masks) { m_toothMasks = masks; }
    /// The maker's private header text, empty when the data set has none.
    const std::string& getPrivateHeaderText() const { return m_privateHeaderText; }
    void setPrivateHeaderText(const std::string& text) { m_privateHeaderText = text; }

    // The annotation text of the image (".at5", or a server answer of that form).
    /// Reads the annotation set and the perfusion regions from the text, each only when the
    /// record has none yet.
    void loadAnnotations(IniFile& ini);
    /// Writes both sets into the text: storedOnly keeps objects read from storage and "cratio"
    /// objects; spineSelection 1 leaves out "spine" and "spine2", 2 keeps only those; a user
    /// filter keeps that user's objects and every spine; written "cratio" objects are appended
    /// to cratioList when given. True when the record has annotation content to keep.
    bool saveAnnotations(IniFile& ini, bool storedOnly, int spineSelection, const std::string& userFilter,
                         std::vector<ImageAnnotationObject*>* cratioList) const;
    /// False for a "qlv_ed" or "qlv_es" object when the image's series is unknown or already
    /// holds that phase.
    bool acceptsUltrasoundAnnotation(const std::string& type) const;
    /// The record's series in its owning study (by Series Instance UID and series key), or null.
    SeriesInfo* findOwnSeries() const;

    // Echo images: calibrated regions and the left-ventricle phases of the series.
    const std::vector<UltrasoundRegion>& getUltrasoundRegions() const { return m_ultrasoundRegions; }
    void setUltrasoundRegions(std::vector<UltrasoundRegion> regions) {
        m_ultrasoundRegions = std::move(regions);
    }
    /// The image's outline was paired with the other phase of its series.
    bool isQlvPaired() const { return m_qlvPaired; }
    void setQlvPaired(bool paired) { m_qlvPaired = paired; }
    /// The record is the copy a save as a new series made; its phases stay out of the series.
    bool isNewSeriesCopy() const { return m_newSeriesCopy; }
    void setNewSeriesCopy(bool copy) { m_newSeriesCopy = copy; }

    // Accessors of what the record holds and small geometry on its tiles.
    /// The current window when its source is not the header; else the active header's window;
    /// else width 2.0 and centre 0.
    void getWindow(double& width, double& center) const;
    /// The active header holds Patient Orientation direction codes.
    bool hasOrientationCodes() const;
    /// The pixel image's width; without one the stored width when the size is known, else 0.
    int getColumns() const;
    /// The pixel image's height, likewise.
    int getRows() const;
    /// The image size the record was listed with, before any pixels arrive; known when both
    /// sides are above 0.
    void setStoredSize(int width, int height);
    bool hasKnownSize() const { return m_storedWidth > 0 && m_storedHeight > 0; }
    bool hasImage() const { return m_pixelImage != nullptr; }
    bool hasBitmapOrImage() const { return m_bitmap != nullptr || hasImage(); }
    /// Instance Number (byInstanceNumber) or the series key, one blank when that is not empty,
    /// then the Protocol Name.
    std::string getDisplayLabel(bool byInstanceNumber) const;
    /// The two active headers' image positions differ by more than the tolerance in a
    /// coordinate, or only one of them has a position.
    bool positionDiffers(const ImageInfo& other, double tolerance) const;
    /// Turns (x, y) about (cx, cy) by the angle in degrees.
    static void rotatePoint(double& x, double& y, double cx, double cy, double angle);
    /// The same by the record's display rotation, or by its negative when reverse.
    void rotatePointByView(double& x, double& y, double cx, double cy, bool reverse) const;
    /// Makes a point of the tiled record (layouts 1 and 2) local to tile index: the record
    /// itself for an index below 0, else frame [index]. Other layouts leave it unchanged.
    void toTileLocal(int index, int& x, int& y) const;
    void setTileOffsets(double across, double along);
    double getTileOffsetAcross() const { return m_geometry.tileOffsetAcross; }
    double getTileOffsetAlong() const { return m_geometry.tileOffsetAlong; }
    /// The volume-of-interest manager of the image (not owned), or null.
    VoiManager* getVoiManager() const { return m_voiManager; }
    void setVoiManager(VoiManager* manager) { m_voiManager = manager; }
    /// An outside object that answers the image size in place of the pixel image (not owned).
    class PixelProvider {
    public:
        virtual ~PixelProvider() = default;
        /// Width and height at the rotation; false when it cannot tell.
        virtual bool getSize(int rotation, int& width, int& height) const = 0;
        // The region walks of the pixel image, done by the provider with the same arguments;
        // providerFlag is the measurement's own flag, which the provider may set.
        virtual bool collectEllipseValues(std::vector<double>& values, double& sum, double& peak,
                                          platform::gfx::Rect rect, int angle, platform::gfx::Point centre,
                                          int peakKind, int r, int n, bool overrideFlag, double factor,
                                          bool& providerFlag) = 0;
        virtual bool collectRectangleValues(std::vector<double>& values, double& sum, double& peak,
                                            platform::gfx::Rect rect, int angle, platform::gfx::Point centre,
                                            int peakKind, int r, int n, bool overrideFlag, double factor,
                                            bool& providerFlag) = 0;
        virtual bool collectPolygonValues(std::vector<double>& values, std::int32_t& count, double& sum,
                                          const std::vector<platform::gfx::Point>& vertices,
                                          platform::gfx::Point offset, bool& providerFlag) = 0;
        virtual bool collectPolygonPeakValues(std::vector<double>& values, std::int32_t& count, double& sum,
                                              double& peak, const std::vector<platform::gfx::Point>& vertices,
                                              platform::gfx::Point offset, int peakKind, int r, int n,
                                              bool overrideFlag, double factor, bool& providerFlag) = 0;
    };
    PixelProvider* getPixelProvider() const { return m_pixelProvider; }
    void setPixelProvider(PixelProvider* provider) { m_pixelProvider = provider; }
    /// Switches the SUV display alone, as a display profile does.
    void setSuvEnabled(bool on) { m_display.suvSwitch = on; }
    /// An outside object that shows the record as a plane derived from another image.
    class PlaneInfoProvider {
    public:
        virtual ~PlaneInfoProvider() = default;
        /// Fills the mapping of a plane (-1: the plane the record shows); false when it has none.
        virtual bool getPlaneInfo(PlaneMapping& info, int plane) const = 0;
    };
    void setPlaneInfoProvider(const PlaneInfoProvider* provider) { m_planeInfoProvider = provider; }
    /// The provider's mapping of the plane (negative: the record's own plane); false without
    /// a provider.
    bool getPlaneInfo(PlaneMapping& info, int plane) const;

    // Geometry and zoom. Sizes are image pixels; view positions are pixels of the view box.
    /// A rectangle of the view in doubles.
    struct ViewRect {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    /// Width and height of the record; unless thisOnly, tile layout 1 adds the frames' widths
    /// and layout 2 their heights.
    platform::gfx::Size getImageSize(bool thisOnly) const override;
    /// 1.0 in file-header mode, without an attribute header or for a zero magnification.
    double getMagnificationFactor() const;
    /// mm per pixel of the active header (0 without one), divided by its magnification when
    /// byMagnification, corrected for pixels expanded to square ones.
    double getPixelSpacingX(bool byMagnification) const;
    double getPixelSpacingY(bool byMagnification) const;
    /// The same on the calibrated spacings of doEchoCalibration.
    double getAltPixelSpacingX(bool byMagnification) const;
    double getAltPixelSpacingY(bool byMagnification) const;
    /// The larger spacing (0 counts as 1), corrected like the two above; 1.0 without header.
    double getMaxPixelSpacing() const;
    /// The display zoom of the view box by the zoom modes; a frame answers its parent's. A
    /// result between 0.95 and 1.05 snaps to 1 unless exact. A record without size answers 1.
    double getZoom(bool exact) const override;
    /// The point in the view about which zooming and rotating happen; mode -1 takes the
    /// record's own mode. False (and 0, 0) when nothing of the image is visible.
    bool getZoomCenter(double& x, double& y, int mode) const;
    bool getZoomCenterPoint(platform::gfx::Point& point, int mode) const;
    /// The view position of the top-left corner of the tiled image (tile -1) or of frame
    /// tile's tile; a tile below -1 gives the centred position without tile shifts.
    void getDrawOrigin(double& x, double& y, int tile) const;
    /// The whole tiled image at the current zoom, mirrored when the view is.
    platform::gfx::Rect getDisplayRect() const;
    /// The part of the record (tile -1) or a frame's tile inside the view box: its view
    /// rectangle and the zoomed-image position of its top-left corner. False when none shows.
    bool getVisibleRect(double& imageX, double& imageY, ViewRect& view, int tile) const;
    bool getVisibleRect(platform::gfx::Point& imagePoint, platform::gfx::Rect& view, int tile) const;
    /// The tile (-1 the record, else the frame index) holding a point in image pixels; -2 when
    /// none does, -1 for a record that is not tiled.
    int hitTestTile(platform::gfx::Point point) const;
    /// Mirrors across the tiled width at the current zoom when the view is mirrored.
    platform::gfx::Point mirrorPoint(platform::gfx::Point point) const;
    platform::gfx::Rect mirrorRect(const platform::gfx::Rect& rect) const;
    /// From fromZoom to the current zoom: mirrored first, then scaled when the zooms differ by
    /// more than 0.01.
    void mapPointToZoom(double fromZoom, double& x, double& y) const;
    platform::gfx::Point mapPointToZoom(double fromZoom, platform::gfx::Point point) const override;
    platform::gfx::Rect mapRectToZoom(double fromZoom, const platform::gfx::Rect& rect) const override;
    /// An offset scaled (always) to the current zoom and rounded; dx negated when mirrored.
    void mapOffsetToZoom(double fromZoom, int& dx, int& dy) const;
    /// Divides by the zoom and rounds; a zoom of 0 leaves the values.
    static platform::gfx::Point unzoomPoint(double zoom, platform::gfx::Point point);
    static platform::gfx::Rect unzoomRect(double zoom, const platform::gfx::Rect& rect);
    /// Mirror toggled, rotation kept.
    bool toggleFlip();
    /// A top-bottom mirror: rotation + 180 with the mirror toggled.
    bool flipVertical();
    int getViewBoxWidth() const { return m_view.viewBoxWidth; }
    int getViewBoxHeight() const { return m_view.viewBoxHeight; }
    /// Stores the view box and hands the view state on; false when it is unchanged.
    bool setViewBox(int width, int height);
    int getZoomMode() const { return m_view.zoomMode; }
    double getZoomFactor() const { return m_view.zoomFactor; }
    /// Mode 0 (the factor alone) and 2 (real size) become the equivalent fit mode 1 when the
    /// record has a view box and a size; false when nothing changed.
    bool setZoom(int mode, double factor, bool resetPan);
    int getTemporaryZoomMode() const { return m_view.temporaryZoomMode; }
    void setTemporaryZoomMode(int mode) { m_view.temporaryZoomMode = mode; }
    int getZoomCentreMode() const { return m_view.zoomCentreMode; }
    void setZoomCentreMode(int mode) { m_view.zoomCentreMode = mode; }
    double getPanZoom() const { return m_view.panZoom; }
    /// Pan in view pixels at the pan zoom.
    void setPan(double x, double y, double zoom);
    double getSliceLocation() const;
    /// The thickness (divided by the magnification when asked); for a slab (tile layout 3)
    /// unless single, with its frames' thicknesses added.
    double getSliceThickness(bool byMagnification, bool single) const;
    std::string getSliceThicknessText() const;
    dPoint getRowDirection() const;
    dPoint getColumnDirection() const;
    /// The position, less the position offset unless raw.
    dPoint getImagePosition(bool raw) const;
    int getPlaneKind() const;
    int getOrientationCodeRow() const;
    int getOrientationCodeColumn() const;
    /// The direction label of a view side (0 top, 1 bottom, 2 left, 3 right) after rotation and
    /// mirror; leftRightOnly answers only for the image's left and right edges.
    int getPatientOrientationCode(int side, bool leftRightOnly) const;
    /// The spatial format of the first ultrasound region holding the point; 0 when none.
    int getRegionSpatialFormat(platform::gfx::Point point) const;
    /// Stores the calibrated spacings of the ultrasound region at (x, y) for a measurement
    /// kind ("I" to "Q"); false without regions or header, or when a scale is missing.
    bool doEchoCalibration(int x, int y, const std::string& kind, LogWriter* log);
    /// Paints the record (its cached bitmap, else its pixel image), tiled with its frames, into
    /// (0, 0, width, height); maximum and highQuality go to ZubImage::drawToDC.
    bool drawBitmap(platform::gfx::Dc* dc, int width, int height, int maximum, bool highQuality);

    // Thumbnails and the local bitmap.
    /// Writes the rendered image with its annotations, fitted into maximum × maximum (a
    /// negative maximum keeps the image size), as a .bmp file, or as a JPEG of the quality when
    /// it is above 0; through a temporary file. False without pixels or when it cannot write.
    bool saveThumbnail(const std::string& path, int maximum, int quality, int context);
    /// The picture saveThumbnail writes, in memory; null without pixels or when it cannot be
    /// drawn.
    std::unique_ptr<DIBBuffer> renderThumbnail(int maximum, int context);
    /// Takes the ".bmp" file beside the DICOM file as the record's bitmap once; false (and
    /// marked, so that nobody looks again) when there is none or it cannot be read.
    bool loadLocalBitmap(LogWriter* log);
    void setFilePath(const std::string& path) { m_dicomPath = path; }

    // Default windows.
    /// The active header's window; width 2.0 and centre 0 without header.
    void getHeaderWindow(double& width, double& center) const;
    /// The window over the stored bit range, scaled by the header's rescale: width 2^bits ×
    /// slope, centre (0 signed, else 2^bits / 2) × slope - offset - 1. False without pixels.
    bool getFullRangeWindow(const ImageHeader& header, double& width, double& center) const;
    /// Writes the full-range window into the header (valid); 2^bits stored, 0 without pixels.
    int setFullRangeWindow(ImageHeader& header);
    /// Works out the automatic window from the histogram once (full range, or percentiles
    /// of the profile's settings); nothing while it is valid or without pixels.
    void computeAutoWindow(bool forceFullRange);
    bool isAutoWindowValid() const { return m_display.autoWindowValid; }
    double getAutoWindowWidth() const { return m_display.autoWindowWidth; }
    double getAutoWindowCenter() const { return m_display.autoWindowCenter; }
    /// Makes the automatic window current: this record only when single, else also each frame
    /// and the linked image. True when a pixel image's window changed.
    bool applyAutoWindow(bool forceFullRange, bool single);
    /// Makes the header window current for the record, its frames and its linked image; false
    /// (frames untouched) when the header has no valid window.
    bool applyHeaderWindow();

    // Display state. The setters act on the record, its frames and its linked image and
    // report whether a pixel image changed.
    int getWindowSource() const { return m_display.windowSource; }
    int getInitialWindowSource() const { return m_display.initialWindowSource; }
    double getWindowWidth() const { return m_display.windowWidth; }
    double getWindowCenter() const { return m_display.windowCenter; }
    double getInitialWindowWidth() const { return m_display.initialWindowWidth; }
    double getInitialWindowCenter() const { return m_display.initialWindowCenter; }
    bool isInverted() const { return m_display.invert; }
    bool setInvert(bool invert);
    bool isThresholdEnabled() const { return m_display.thresholdEnabled; }
    double getThresholdValue() const { return m_display.thresholdValue; }
    bool setThresholdEnabled(bool enabled);
    int getColorMap() const { return m_display.colorMap; }
    bool setColorMap(int colorMap);
    int getPalette() const { return m_display.palette; }
    bool setPalette(int palette);
    int getFilter() const { return m_display.filter; }
    bool setFilter(int filter);
    int getRotation() const { return m_view.rotation; }
    bool isMirrored() const { return m_view.mirrored; }
    /// Angle in degrees, brought into 0-359; false when nothing changed.
    bool setRotation(int angle, bool mirror);
    double getPanX() const { return m_view.panX; }
    double getPanY() const { return m_view.panY; }
    bool isChanged() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    int getTileLayout() const { return m_geometry.tileLayout; }
    /// Sets the window explicitly (a width of 0 becomes 1). single: this record alone (and its
    /// pixel image); otherwise the record gets the window and each frame its own window scaled
    /// and shifted alike, then the linked image the window. True when any record changed.
    bool setWindow(double width, double center, bool single);
    void setTileLayout(int layout) { m_geometry.tileLayout = layout; }
    /// Pixel images built for the record run the factory's create option.
    bool getCreateImageOption() const { return m_createImageOption; }
    int getNipplePosition() const { return m_nipplePosition; }
    void setNipplePosition(int position) { m_nipplePosition = position; }
    AsyncTasks* getAsyncTasks() const { return m_asyncTasks.get(); }

    void setError(int code, const std::string& text);
    /// The thumbnail's tooltip: the Instance Number in a series strip, else the series number
    /// (with "-" and the frame number above frame 0); then a blank and the Protocol Name when it
    /// is not empty. Defined with the record's DICOM members (src/imagerec).
    std::string getToolTipText(bool seriesStrip) const;
    const std::string& getLastError() const { return m_errorText; }
    int getErrorCode() const { return m_errorCode; }

    /// Guards the record's pixel data; taken through ImageInfoLocker.
    std::recursive_timed_mutex& getMutex() const { return m_mutex; }

private:
    // Geometry helpers.
    double correctedSpacing(double spacing, bool alongX, bool byMagnification) const;
    /// The size the zoom fits: the pixel provider's at the rotation, else the tiled size.
    platform::gfx::Size zoomBaseSize() const;
    /// The record for tile -1, frame tile otherwise; null past the frames.
    const ImageInfo* tileRecord(int tile) const;
    /// Widths (alongX) or heights of the tiles before or after a tile.
    int tileExtentBefore(int tile, bool alongX) const;
    int tileExtentAfter(int tile, bool alongX) const;
    /// The width the mirror reflects across: the record's, with its frames in tile layout 1.
    double tiledWidth() const;
    const UltrasoundRegion* regionAt(int x, int y) const;
    /// The fit scale of the zoom's size into a box; 0 without size.
    double fitScaleOfBox(int boxWidth, int boxHeight) const;
    /// Turns zoom mode 0 or 2 into the same zoom in mode 1, against the previous view box once.
    void convertZoomToFit();
    ImageHeader* activeHeader();
    int compareAlongNormal(const ImageInfo& other, bool zDescending, bool xDescending,
                           bool yDescending) const;
    void deleteFrames();
    /// The frame records as full copies of the source's, without pixel images.
    void copyFrameRecords(const ImageInfo& source);
    ImageInfo* newSibling() const;
    void copyOwnedParts(const ImageInfo& source);
    void deleteAnnotationSets();
    /// Runs a display setter on the record, its frames and its linked image.
    template <typename Apply> bool applyToAll(Apply apply);
    bool setOwnWindow(double width, double center);
    // The steps of applyDisplaySettings and setProfile.
    void orientMammogram();
    double chooseSuvFactor();
    void chooseVoiLut(bool hasInit, const WindowInitSettings& init);
    bool initHeaderWindow(ImageHeader& header, bool hasInit, const WindowInitSettings& init,
                          double suvFactor);
    void applyVoiLutWindow();
    void applyWindowBySource();
    void takeProfileSettings();

    StudyInfo* m_owner;
    int m_splitPart = 0;
    std::array<std::string, kAttributeCount> m_attributes;
    std::unique_ptr<ImageHeader> m_attributeHeader;
    std::unique_ptr<ImageHeader> m_fileHeader;
    DisplayProfile* m_profile = nullptr;
    bool m_thinSlice;
    std::uint8_t m_skipModalityLut;
    std::string m_dicomPath;
    std::string m_renderedFilePath;
    std::string m_annotationPath;
    int m_headerMode = kFileHeaderMode;
    ImageInfo* m_linkedImage = nullptr;
    std::unique_ptr<ZubImage> m_pixelImage;
    std::unique_ptr<ImageOverlayList> m_overlays;
    CBitmapEx* m_bitmap = nullptr;
    bool m_ownsBitmap = false;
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

    std::unique_ptr<AsyncTasks> m_asyncTasks;
    DicomFileRef m_dicom;
    bool m_rebuiltFromFile = false;
    bool m_imageMark = false;
    bool m_noLocalBitmap = false;
    bool m_serverCopy = false;
    bool m_excludedFromSharing = false;
    int m_nipplePosition = 0;
    bool m_mammoFlipsApplied = false;
    std::unique_ptr<ImageAnnotationSet> m_annotation;
    std::unique_ptr<ImagePerfusionRois> m_perfusionRois;
    std::unique_ptr<ImageAnnotationSet> m_secondAnnotation;
    std::unique_ptr<ImageShutter> m_shutter;
    std::unique_ptr<MammoParam> m_mammoParam;
    std::array<std::uint16_t, 4> m_toothMasks{};
    std::string m_privateHeaderText;
    ImageDisplayState m_display;
    ImageLookUpTables m_tables;
    ImageZoomState m_view;
    ImageGeometryState m_geometry;
    const PlaneInfoProvider* m_planeInfoProvider = nullptr;
    bool m_changed = false;
    double m_acquisitionTime = 0;
    bool m_createImageOption = true;
    double m_positionTolerance = 0.001;
    int m_presentationKind = 0;
    double m_presentationScale = 1.0;
    int m_storedWidth = 0;
    int m_storedHeight = 0;
    VoiManager* m_voiManager = nullptr;
    PixelProvider* m_pixelProvider = nullptr;
    std::vector<UltrasoundRegion> m_ultrasoundRegions;
    bool m_qlvPaired = false;
    bool m_newSeriesCopy = false;
    bool m_alwaysRetrieveFrames = false;
    bool m_writePatientComments = true;
};

/// The angle brought into 0 to 359 degrees.
int normalizeAngle(int degrees);

/// Splits the text at the separator and reads each piece, white space trimmed, as a whole
/// decimal integer with an optional sign into values, at most count of them; the number of
/// pieces stored. Throws boost::bad_lexical_cast for a piece that is not such an integer.
int parseIntList(const std::string& text, const std::string& separator, int* values, int count);
