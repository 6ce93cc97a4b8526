// The files beside a registered object: its preview, its video stream or its document.

#include "imagerec/ImageRecordDicom.h"
#include "localdb/LocalDB.h"

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "image/DIBBuffer.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"

namespace {

// SOP class kinds of the dictionary that get a companion file.
constexpr int kKindImage = 0;
constexpr int kKindPdf = 7;
constexpr int kKindRt = 8;
// The compression kind of the MPEG-2 transfer syntaxes.
constexpr int kCompressionMpeg2 = 7;

// The object file path without its extension.
std::string baseName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                   : path.substr(0, dot);
}

// A preview can be made again from its object: it need not wait for the disk.
bool savePreview(const CBitmapEx& preview, const std::string& path) {
    return preview.saveBitmap(path, platform::kPrivateFileMode, platform::SaveFlush::ToFileSystem);
}

} // namespace

void LocalDB::makeCompanions(SFDicomFile* file, ImageInfo& image, const std::string& objectPath) {
    const CTagDic* dictionary = file->getDictionary();
    const int kind = dictionary != nullptr
                         ? dictionary->getSOPClassKind(file->getTrimmedString(tags::kSOPClassUID))
                         : kKindImage;
    if (kind == kKindPdf) {
        savePdf(file, objectPath);
        return;
    }
    if (kind != kKindImage && kind != kKindRt) {
        return;
    }
    if (file->getCompressionType() == kCompressionMpeg2) {
        saveMpeg(file, objectPath);
        return;
    }
    imagerec::setDicom(image, file);
    if (imagerec::loadImage(image, m_logWriter, nullptr, 0)) {
        makeThumbnail(&image, objectPath);
    }
    image.detachDicom();
    image.releaseImage(false);
}

bool LocalDB::makeThumbnail(ImageInfo* image, const std::string& path) {
    if (m_thumbnailSize <= 0 || image->getPixelImage() == nullptr) {
        return true;
    }
    // Loading has applied the record's display settings (its window) to the pixels already:
    // the preview is rendered as loaded.
    // The picture saveThumbnail writes, kept private like the image file beside it.
    const std::string bitmapPath = baseName(path) + ".bmp";
    const std::unique_ptr<DIBBuffer> thumbnail = image->renderThumbnail(m_thumbnailSize, 0);
    if (!thumbnail ||
        !thumbnail->saveBmp(bitmapPath, platform::kPrivateFileMode, platform::SaveFlush::ToFileSystem)) {
        log(LOG_WARNING, "makeThumbnail ERROR.\n" + bitmapPath);
        return false;
    }
    return true;
}

bool LocalDB::saveEncapsulated(SFDicomFile* file, const std::string& path, DicomTag tag,
                               const char* extension, const char* what) {
    const std::string base = baseName(path);
    const std::string target = base + extension;
    // Every fragment: a stream may be split over several items after the offset table.
    if (!file->writeValue(target, tag, -1) || platform::setFileMode(target, platform::kPrivateFileMode)) {
        log(LOG_WARNING, std::string("save ") + what + " ERROR.\n" + target);
        return false;
    }
    if (m_thumbnailSize <= 0) {
        return true;
    }
    CBitmapEx preview;
    if (!preview.loadThumbnail(target, m_thumbnailSize, m_thumbnailSize)) {
        log(LOG_WARNING, std::string("make ") + what + " thumbnail ERROR.\n" + target);
        return false;
    }
    const std::string bitmapPath = base + ".bmp";
    if (!savePreview(preview, bitmapPath)) {
        log(LOG_WARNING, std::string("save ") + what + " thumbnail ERROR.\n" + bitmapPath);
        return false;
    }
    return true;
}

bool LocalDB::saveMpeg(SFDicomFile* file, const std::string& path) {
    return saveEncapsulated(file, path, tags::kPixelData, ".mpg", "Mpeg");
}

bool LocalDB::savePdf(SFDicomFile* file, const std::string& path) {
    return saveEncapsulated(file, path, tags::kEncapsulatedDocument, ".pdf", "PDF");
}
