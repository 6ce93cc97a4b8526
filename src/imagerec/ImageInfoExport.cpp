// Writing an image record as a DICOM data set. A working copy of the record (for a multi-frame
// image, a study of its own with one record per frame) has its pixels loaded with the target's
// dictionary and goes to ImageDicomConvUtil::save; the copies are gone when the export ends.

#include <exception>
#include <memory>
#include <string>

#include "core/files/LogWriter.h"
#include "dicom/SFDicomFile.h"
#include "image/ImageShutter.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordSeries.h"
#include "imagerec/ImageSource.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

void imageInfoExportLogLine(LogWriter* log, int level, int number, const std::string& text) {
    if (log)
        log->writeFormat(level, "%s(%d) %s", "exportToDicom", number, text.c_str());
}

/// Loads the record's pixels (and those of its frame records that have none) through the
/// current image source in its header mode: DICOM pixels for the file header, the server's
/// rendition for the attribute header. False with the failure's text.
bool imageInfoExportLoadPixels(LogWriter* log, const CTagDic& dictionary, ImageInfo& record,
                               std::string& error) {
    const bool rendered = record.getHeaderMode() == ImageInfo::kAttributeHeaderMode;
    try {
        ImageSource::current()->loadImage(
            {.image = record,
             .dictionary = dictionary,
             .imageType = rendered ? ImageLoadRequest::kRendered : ImageLoadRequest::kDicomPixels,
             .log = log,
             .withHeader = rendered});
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

/// Only an image-server study can be loaded again through the attribute header.
bool canRetry(const ImageInfo& image, bool retry) {
    return retry && image.getOwner() && image.getOwner()->getSourceKind() == kSourceImageServer;
}

/// Loads the working record of an export. A failure is logged and kept as the image's error;
/// with retry, the record and its frame records still without pixels are loaded again through
/// the attribute header, and both records are marked as loaded by the retry.
bool loadWorkingRecord(LogWriter* log, const CTagDic& dictionary, ImageInfo& image, ImageInfo& working,
                       bool retry) {
    std::string error;
    if (imageInfoExportLoadPixels(log, dictionary, working, error))
        return true;
    imageInfoExportLogLine(log, LOG_ERROR, 1, error);
    image.setError(1, error);
    if (!canRetry(image, retry))
        return false;
    if (!working.hasImage())
        working.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    for (ImageInfo* frame : working.getFrames())
        if (frame && !frame->hasImage())
            frame->setHeaderMode(ImageInfo::kAttributeHeaderMode);
    if (!imageInfoExportLoadPixels(log, dictionary, working, error)) {
        imageInfoExportLogLine(log, LOG_ERROR, 2, error);
        image.setError(1, error);
        return false;
    }
    image.setLoadedByRetry(true);
    working.setLoadedByRetry(true);
    return true;
}

/// A DICOMweb study whose server fetches frame by frame: the stored file is fetched and a copy
/// attached; uncompressed, RLE and unknown encodings (and records that always ask for it)
/// then take the frames one by one. Answers whether it took care of the pixels, and in
/// retrieved whether that worked.
bool retrieveFromDicomWeb(LogWriter* log, const CTagDic& dictionary, const ImageInfo& image,
                          ImageInfo& working, bool& retrieved) {
    const std::shared_ptr<ImageSource> source = ImageSource::current();
    if (image.getOwner()->getSourceKind() != kSourceDicomWeb || !source->isRetrieveFrame(working))
        return false;
    const std::unique_ptr<SFDicomFile> file = source->fetchImageDicomFile(log, dictionary, working, 2);
    if (!file)
        return false;
    imagerec::setDicom(working, file->clone(false).release());
    const int kind = file->getCompressionType();
    const bool always = image.isAlwaysRetrieveFrames() || image.isLoadedByRetry();
    if (!always && kind != 0 && kind != 8 && kind != -1)
        return false;
    retrieved = source->retrieveFrames(working, log);
    if (!retrieved)
        imageInfoExportLogLine(log, LOG_ERROR, 3, "frame retrieval failed");
    return true;
}

/// Writes the working record with the Patient Comments switch as the image asks; the switch is
/// on again afterwards, whatever happens.
bool saveWorkingRecord(LogWriter* log, SFDicomFile* target, int endian, const ImageInfo& image,
                       ImageInfo& working, bool toMonochrome2, bool newSeries, bool writeShutter,
                       bool split) {
    struct CommentsSwitch {
        explicit CommentsSwitch(bool write) { ImageDicomConvUtil::setWritePatientComments(write); }
        ~CommentsSwitch() { ImageDicomConvUtil::setWritePatientComments(true); }
    } comments(image.writesPatientComments());
    return ImageDicomConvUtil::save(log, target, endian, &working, toMonochrome2, newSeries, writeShutter,
                                    split);
}

/// The first shutter annotation of the record becomes its display shutter.
void takeShutterFromAnnotations(ImageInfo& record) {
    const ImageAnnotationSet* annotations = record.getAnnotation(false);
    if (!annotations)
        return;
    for (int i = 0; i < annotations->getCount(); ++i) {
        const ImageAnnotationObject* object = annotations->getAt(i);
        if (const ShutterShape* shape = object ? object->asShutterShape() : nullptr) {
            if (std::unique_ptr<ImageShutter> shutter = ImageShutter::createFromAnnotation(*shape))
                record.setDisplayShutter(std::move(shutter));
            return;
        }
    }
}

/// What a multi-frame export writes from: a copy of the image's study without its series,
/// holding one series with a copy of the image and one record per further frame, in frame
/// order. The export owns it; it goes, with all its records, when the export ends.
struct FrameStudy {
    std::unique_ptr<StudyInfo> study;
    SeriesInfo* series = nullptr;
    ImageInfo* record = nullptr;
};

FrameStudy buildFrameStudy(const ImageInfo& image, bool newSeries) {
    FrameStudy out;
    out.study.reset(image.getOwner()->clone(false));
    out.series = new SeriesInfo(out.study.get(), image.isThinSlice());
    out.study->addChild(out.series);
    out.series->setValue(SeriesColumn::SeriesIuid, image.getAttribute(ImageAttribute::SeriesInstanceUid));
    if (newSeries) {
        // A series of its own, found again by its split key: the number with the image's part.
        const std::string& number = image.getAttribute(ImageAttribute::SeriesNumber);
        out.series->setValue(SeriesColumn::SeriesNumber, number);
        out.series->renumber(number, image.getSplitPart());
    } else {
        out.series->setValue(SeriesColumn::SeriesNumber, image.getSeriesKey());
    }
    out.record = new ImageInfo(out.study.get(), image.isThinSlice(), 1);
    out.record->copy(image, false);
    out.record->setNewSeriesCopy(newSeries);
    const int own = out.record->getFrameNumber();
    const int count = image.getFrameCount();
    if (own < 0 || own >= count)
        out.series->addImage(out.record);
    for (int n = 0; n < count; ++n)
        out.series->addImage(n == own ? out.record : out.record->createFrame(n));
    return out;
}

} // namespace

namespace imagerec {

bool exportToDicom(ImageInfo& image, LogWriter* log, SFDicomFile* target, int endian, bool toMonochrome2,
                   bool retry, bool newSeries, bool writeShutter, bool split) {
    if (!target || !target->getDictionary())
        return false;
    const CTagDic& dictionary = *target->getDictionary();
    if (image.getFrameCount() <= 1) {
        const auto working = std::make_unique<ImageInfo>(image, true, std::uint8_t{1});
        working->setZoom(0, 1.0, true);
        working->releaseImage(false);
        working->setHeaderMode(ImageInfo::kFileHeaderMode);
        if (!loadWorkingRecord(log, dictionary, image, *working, retry))
            return false;
        takeShutterFromAnnotations(*working);
        return saveWorkingRecord(log, target, endian, image, *working, toMonochrome2, false, writeShutter,
                                 split);
    }

    if (!image.getOwner())
        return false;
    const FrameStudy frames = buildFrameStudy(image, newSeries);
    ImageInfo& working = *frames.record;
    working.setHeaderMode(ImageInfo::kFileHeaderMode);
    bool retrieved = false;
    if (retrieveFromDicomWeb(log, dictionary, image, working, retrieved)) {
        if (!retrieved)
            return false;
    } else if (!loadWorkingRecord(log, dictionary, image, working, retry)) {
        return false;
    }
    working.setZoom(0, 1.0, true);
    if (!saveWorkingRecord(log, target, endian, image, working, toMonochrome2, newSeries, writeShutter,
                           split))
        return false;
    if (split) {
        ImageInfoList instanceFrames(false);
        for (ImageInfo* record : frames.series->getImageList())
            if (record->getAttribute(ImageAttribute::SopInstanceUid) ==
                image.getAttribute(ImageAttribute::SopInstanceUid))
                instanceFrames.push_back(record);
        addImagesToSeries(image, instanceFrames);
    }
    return true;
}

} // namespace imagerec
