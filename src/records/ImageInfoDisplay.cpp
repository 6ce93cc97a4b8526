// What image fetch asks of a record around a freshly decoded image: the side bitmap of a local
// file, the pixel image of this record alone, the display settings and the server's look-up
// table.
#include <exception>
#include <filesystem>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "image/OpacityData.h"
#include "image/ZubImage.h"
#include "records/ImageInfo.h"

bool ImageInfo::loadSideBitmap(LogWriter* log) {
    if (m_bitmap != nullptr)
        return true;
    if (m_dicomPath.empty()) {
        m_noLocalBitmap = true;
        return false;
    }
    const std::string path = std::filesystem::path(m_dicomPath).replace_extension(".bmp").string();
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        auto bitmap = std::make_unique<CBitmapEx>();
        try {
            if (bitmap->loadBitmapFile(path)) {
                setBitmap(bitmap.release(), true);
                return true;
            }
        } catch (const std::exception& e) {
            if (log != nullptr)
                log->write(2, e.what());
        }
    }
    m_noLocalBitmap = true;
    return false;
}

void ImageInfo::setDecodedImage(std::unique_ptr<ZubImage> image) {
    m_pixelImage = std::move(image);
}

void ImageInfo::applyDisplaySettings() {
    if (!m_pixelImage)
        return;
    double width = 0;
    double center = 0;
    getWindow(width, center);
    m_pixelImage->setWindow(width == 0 ? 1 : width, center);
    m_pixelImage->setInvert(m_invert);
    if (m_displayLut)
        m_pixelImage->setOutputLut(m_displayLut.get());
}

void ImageInfo::setLut(std::unique_ptr<OpacityData> lut) {
    if (m_pixelImage)
        m_pixelImage->setOutputLut(lut.get());
    m_displayLut = std::move(lut);
}
