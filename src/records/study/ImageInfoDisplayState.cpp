// The display-state setters of an image record: each writes the record, its frames and its
// linked image and hands the value to their pixel images. Also the profile, the header mode
// and the modality LUT.

#include "image/OpacityData.h"
#include "image/ZubImage.h"
#include "records/image/DisplayProfile.h"
#include "records/image/DisplayTables.h"
#include "records/study/ImageInfo.h"
#include "records/study/PlaneMapping.h"
#include "records/study/StudyInfo.h"

// Runs apply on this record, then down through its frames and its linked image, and returns true
// if one of the calls reported a change. The call stands to the left of || so that a change
// already found does not skip the remaining records. The links must not lead back to a record
// above, or the recursion would not end.
template <typename Apply> bool ImageInfo::applyToAll(Apply apply) {
    bool changed = apply(*this);
    for (ImageInfo* frame : m_frames)
        changed = frame->applyToAll(apply) || changed;
    if (m_linkedImage)
        changed = m_linkedImage->applyToAll(apply) || changed;
    return changed;
}

// The record is written even without a pixel image. The result is then false, and
// applyDisplaySettings hands the value over once an image exists.
bool ImageInfo::setInvert(bool invert) {
    return applyToAll([invert](ImageInfo& image) {
        image.m_display.invert = invert;
        return image.m_pixelImage && image.m_pixelImage->setInvert(invert);
    });
}

// The switch is shared, but each record passes its own threshold value.
bool ImageInfo::setThresholdEnabled(bool enabled) {
    return applyToAll([enabled](ImageInfo& image) {
        image.m_display.thresholdEnabled = enabled;
        return image.m_pixelImage &&
               image.m_pixelImage->setThreshold(enabled, image.m_display.thresholdValue);
    });
}

bool ImageInfo::setColorMap(int colorMap) {
    return applyToAll([colorMap](ImageInfo& image) {
        image.m_display.colorMap = colorMap;
        return image.m_pixelImage && image.m_pixelImage->setColorMap(DisplayTables::colorMapOf(colorMap));
    });
}

bool ImageInfo::setPalette(int palette) {
    return applyToAll([palette](ImageInfo& image) {
        image.m_display.palette = palette;
        return image.m_pixelImage && image.m_pixelImage->setPalette(DisplayTables::paletteOf(palette));
    });
}

bool ImageInfo::setFilter(int filter) {
    return applyToAll([filter](ImageInfo& image) {
        image.m_display.filter = filter;
        return image.m_pixelImage && image.m_pixelImage->setFilter(filter);
    });
}

bool ImageInfo::setRotation(int angle, bool mirror) {
    angle = normalizeAngle(angle);
    // The angle is normalized before this comparison, so the stored and the new value are in the
    // same form.
    if (mirror == m_view.mirrored && angle == m_view.rotation)
        return false;
    // The pan keeps the same part of the image in view across the mirror.
    if (mirror != m_view.mirrored)
        m_view.panX = -m_view.panX;
    // Set after the pan test above, which needs the old value. A pan of 30 becomes -30, and
    // mirroring back restores 30.
    m_view.mirrored = mirror;
    m_view.rotation = angle;
    syncDisplayState(true);
    return true;
}

void ImageInfo::setDecodedImage(std::unique_ptr<ZubImage> image) {
    setPixelImage(std::move(image));
}

// Takes ownership of the table. Without a pixel image it waits for applyDisplaySettings, and an
// image that has already been mapped keeps its values even if the new table differs.
bool ImageInfo::setLut(std::unique_ptr<OpacityData> lut) {
    m_tables.modality = std::move(lut);
    // The table is written into the stored values: a second pass would map them twice.
    if (m_pixelImage && !m_pixelImage->isLutApplied())
        m_pixelImage->applyLUT(m_tables.modality.get());
    return true;
}

// A real change drops the image and what was derived under the old mode. The chosen index goes
// together with the list it points into. Frames and the linked image are visited even when this
// record already has the mode, because theirs may differ.
void ImageInfo::setHeaderMode(int mode) {
    if (m_headerMode != mode) {
        releaseImage(true);
        m_headerMode = mode;
        m_display.autoWindowValid = false;
        m_tables.voiList.reset();
        m_tables.voiControl.reset();
        m_display.chosenVoiLut = -1;
    }
    for (ImageInfo* frame : m_frames)
        frame->setHeaderMode(mode);
    if (m_linkedImage)
        m_linkedImage->setHeaderMode(mode);
}

// Settings are taken when a record goes from no profile to one; swapping one profile for another
// changes just the pointer, so display choices made since then survive. The pointer is stored
// first because takeProfileSettings reads it.
void ImageInfo::setProfile(DisplayProfile* profile) {
    const bool first = profile != nullptr && m_profile == nullptr;
    m_profile = profile;
    if (first)
        takeProfileSettings();
    for (ImageInfo* frame : m_frames)
        frame->setProfile(profile);
    if (m_linkedImage)
        m_linkedImage->setProfile(profile);
}

void ImageInfo::takeProfileSettings() {
    // Without an owner the kind is 0, which leaves the header mode unchanged.
    switch (m_owner ? m_owner->getSourceKind() : 0) {
    case 1:
        setHeaderMode(m_profile->getServerHeaderMode() == 1 ? kFileHeaderMode : kAttributeHeaderMode);
        break;
    case 2:
    case 4:
    case 5:
    case 8:
        setHeaderMode(kFileHeaderMode);
        break;
    case 3:
        // A rendered file path selects the attribute header for this source.
        setHeaderMode(m_renderedFilePath.empty() ? kFileHeaderMode : kAttributeHeaderMode);
        break;
    default:
        break;
    }
    WindowInitSettings init;
    if (m_profile->getWindowInit(init)) {
        m_display.windowSource = m_display.initialWindowSource = init.initialWindowMode;
        if (init.initialWindowMode == kWindowExplicit) {
            m_display.windowWidth = init.initialWidth;
            m_display.windowCenter = init.initialCenter;
        }
        // Outside explicit mode these copies take the width and centre the record already had,
        // since the profile's values are not read.
        m_display.initialWindowWidth = m_display.windowWidth;
        m_display.initialWindowCenter = m_display.windowCenter;
        m_display.invert = init.invert != 0;
        m_display.thresholdEnabled = init.threshold;
        m_display.thresholdValue = init.thresholdValue;
        m_display.palette = init.palette;
        m_display.filter = init.filter;
        m_display.suvSwitch = m_display.savedSuvSwitch = init.suvDisplay;
    }
    ScalingSettings scaling;
    if (m_profile->getScaling(scaling)) {
        // The record's array sets the bound, so the profile's must have at least as many entries.
        for (std::size_t i = 0; i < m_display.scaling.size(); ++i)
            m_display.scaling[i] = scaling.scaling[i];
        // A percentage of 150 becomes a ratio of 1.5, as with the zoom factor below.
        m_display.scalingRatio = scaling.scalingPercent / 100.0;
        m_view.zoomMode = scaling.zoomMode;
        m_view.panX = m_view.panY = 0;
        m_view.panZoom = 1.0;
        m_view.zoomFactor = scaling.zoomPercent / 100.0;
    }
}

// Negative plane numbers all reach the provider as -1. Without a provider the result is false and
// info is left untouched.
bool ImageInfo::getPlaneInfo(PlaneMapping& info, int plane) const {
    return m_planeInfoProvider != nullptr && m_planeInfoProvider->getPlaneInfo(info, plane < 0 ? -1 : plane);
}
