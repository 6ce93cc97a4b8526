// What image fetch asks of a record around a freshly decoded image: the side bitmap of a local
// file and the display settings that a new pixel image takes from its record.
#include <cmath>
#include <exception>
#include <filesystem>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "image/OpacityData.h"
#include "image/ZubImage.h"
#include "records/image/DisplayProfile.h"
#include "records/image/DisplayTables.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"
#include "records/study/SuvFactor.h"

namespace {

/// How a mammography view group turns its codes: the row code that the laterality rule moves
/// (right: 1 -> 2, left: 2 -> 1), the column codes it moves for each side, and how the site's
/// mirror options act on the flags.
struct MammoViewRule {
    // Used for laterality 1. The cranioCaudal rule, for example, turns column code 4 into 3 here.
    int columnFromLeft, columnToLeft;
    // Used for laterality 0, where cranioCaudal turns 3 into 4.
    int columnFromRight, columnToRight;
    /// The column codes the vertical mirror option swaps.
    int swapA, swapB;
    /// 0 the mirror options toggle the flags, 1 they set them, 2 they leave them.
    int flagMode;
    /// The laterality rule applies.
    bool sided;
};

// The rules are static, so the returned pointer stays valid. An unlisted kind gives null, on which
// orientMammoHeader leaves the header as it is.
const MammoViewRule* mammoRule(int viewKind) {
    static const MammoViewRule lateral{5, 6, 5, 6, 5, 6, 0, true};
    static const MammoViewRule cranioCaudal{4, 3, 3, 4, 3, 4, 0, true};
    static const MammoViewRule fromBelow{3, 4, 4, 3, 3, 4, 1, true};
    // The four zeros are never compared with a code, because sided is false and the laterality
    // rule is skipped.
    static const MammoViewRule specimen{0, 0, 0, 0, 3, 4, 2, false};
    switch (viewKind) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
        return &lateral;
    case 2:
    case 8:
    case 9:
    case 10:
        return &cranioCaudal;
    case 5:
        return &fromBelow;
    case 11:
        return &specimen;
    default:
        return nullptr;
    }
}

/// code becomes to where it is from; true when it did.
bool moveCode(int& code, int from, int to) {
    // A code that is already at its target reports false, so the caller does not record a flip for
    // an image that needs none.
    if (code != from)
        return false;
    code = to;
    return true;
}

void swapCodes(int& code, int a, int b) {
    if (code == a)
        code = b;
    else if (code == b)
        code = a;
}

void applyMirrorFlag(bool& flag, int flagMode) {
    if (flagMode == 0)
        flag = !flag;
    else if (flagMode == 1)
        flag = true;
}

/// Turns the header's direction codes and flip flags by the view, the laterality and the
/// site's mirror options.
void orientMammoHeader(ImageHeader& header, const MammoParam& param) {
    const MammoViewRule* rule = mammoRule(param.viewGroup);
    if (rule == nullptr)
        return;
    if (rule->sided && param.laterality == 1) {
        // moveCode stands to the left of || so that it runs even when the flag is already set; the
        // other way round the code would then keep its old value.
        header.flipHorizontal = moveCode(header.rowCode, 2, 1) || header.flipHorizontal;
        header.flipVertical =
            moveCode(header.columnCode, rule->columnFromLeft, rule->columnToLeft) || header.flipVertical;
    } else if (rule->sided && param.laterality == 0) {
        header.flipHorizontal = moveCode(header.rowCode, 1, 2) || header.flipHorizontal;
        header.flipVertical =
            moveCode(header.columnCode, rule->columnFromRight, rule->columnToRight) || header.flipVertical;
    }
    // The mirror options work on the outcome of the laterality rule. In a lateral view with
    // laterality 0, row code 1 becomes 2 and the flag is set; the horizontal option then toggles
    // the flag off and swaps the code back to 1, so the two cancel out.
    if (param.isFlipHorizontal()) {
        applyMirrorFlag(header.flipHorizontal, rule->flagMode);
        swapCodes(header.rowCode, 1, 2);
    }
    if (param.isFlipVertical()) {
        applyMirrorFlag(header.flipVertical, rule->flagMode);
        swapCodes(header.columnCode, rule->swapA, rule->swapB);
    }
}

} // namespace

// A bitmap already held is kept without looking at the disk. Each failing path sets
// m_noLocalBitmap, including a missing path, an absent file and a failed load.
bool ImageInfo::loadSideBitmap(LogWriter* log) {
    if (m_bitmap != nullptr)
        return true;
    if (m_dicomPath.empty()) {
        m_noLocalBitmap = true;
        return false;
    }
    // The bitmap is looked for beside the image under the same name: "scan.dcm" leads to
    // "scan.bmp".
    const std::string path = std::filesystem::path(m_dicomPath).replace_extension(".bmp").string();
    std::error_code error;
    // The overload with an error code returns false when the path cannot be examined, where the
    // other one would throw.
    if (std::filesystem::is_regular_file(path, error)) {
        auto bitmap = std::make_unique<CBitmapEx>();
        try {
            if (bitmap->loadBitmapFile(path)) {
                // Until this point the unique_ptr frees the bitmap if loading fails or throws.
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

// The caller must have a pixel image in place, as applyDisplaySettings ensures. Once a flip has
// been made, the codes are not turned again, since toggling the flags a second time would undo
// them; later calls just flip the new pixels by the stored flags.
void ImageInfo::orientMammogram() {
    if (!m_mammoParam || !m_attributeHeader)
        return;
    ImageHeader& header = *m_attributeHeader;
    if (!m_mammoFlipsApplied)
        orientMammoHeader(header, *m_mammoParam);
    // The flags stay in the header, so every pixel image built later is flipped as well.
    if (header.flipHorizontal || header.flipVertical) {
        m_pixelImage->flip(header.flipHorizontal, header.flipVertical);
        header.updateOrientationLabels();
        m_mammoFlipsApplied = true;
    }
}

double ImageInfo::chooseSuvFactor() {
    double factor = 1.0;
    m_display.suvAvailable = m_display.suvSwitch && getSUVFactor(factor, this);
    // 1 leaves the values unscaled, and it is returned whatever a failed lookup left in factor.
    return m_display.suvAvailable ? factor : 1.0;
}

// A valid index is kept, -1 means that no table is wanted, and a value below -1 lets the profile's
// default decide. With three tables, -2 and a default of 1 choose table 1, while an index of 5
// chooses none. hasInit implies that m_profile is set.
void ImageInfo::chooseVoiLut(bool hasInit, const WindowInitSettings& init) {
    const int count = m_tables.voiList ? static_cast<int>(m_tables.voiList->size()) : 0;
    int chosen = -1;
    if (hasInit && count > 0) {
        if (m_display.chosenVoiLut >= 0 && m_display.chosenVoiLut < count) {
            chosen = m_display.chosenVoiLut;
            m_profile->setVoiLutInUse(true);
        } else if (m_display.chosenVoiLut == -1) {
            m_profile->setVoiLutInUse(false);
        } else if (m_display.chosenVoiLut < -1 && init.voiLutDefault && init.voiLutDefaultIndex >= 0 &&
                   init.voiLutDefaultIndex < count) {
            chosen = init.voiLutDefaultIndex;
        }
    }
    if (chosen >= 0)
        m_pixelImage->setVoiLut((*m_tables.voiList)[static_cast<std::size_t>(chosen)]);
    // From here on the value is -1 or a valid index, which initHeaderWindow and applyVoiLutWindow
    // build on.
    m_display.chosenVoiLut = chosen;
}

// Returns true when the caller has to compute an automatic window. Above 8 bits the cases are
// tried in order: a chosen VOI table, SUV display, the header's own window, and last the rules for
// a missing window.
bool ImageInfo::initHeaderWindow(ImageHeader& header, bool hasInit, const WindowInitSettings& init,
                                 double suvFactor) {
    // Taken before the window is changed below: centre 40 and width 400 give 240. A window already
    // made zero-based, centre 120 and width 240, gives 240 again.
    m_display.upperWindowBound = header.windowCenter + header.windowWidth / 2;
    if (m_pixelImage->bitsAllocated() <= 8) {
        // With profile settings, a header window of 0 and 0 counts as missing; without them the
        // header's valid flag decides.
        const bool full = hasInit
                              ? init.fullRangeFor8Bit || (header.windowCenter == 0 && header.windowWidth == 0)
                              : !header.windowValid;
        if (full) {
            header.windowWidth = 256;
            header.windowCenter = 128;
        }
        header.windowValid = true;
        // Offset 0 and slope 1 leave the stored values as they are, and applyDisplaySettings
        // passes both on to the pixel image.
        header.rescaleOffset = 0;
        header.rescaleSlope = 1;
        return false;
    }
    if (!hasInit)
        return !header.windowValid;
    if (m_display.chosenVoiLut >= 0) {
        setFullRangeWindow(header);
    } else if (m_display.suvAvailable) {
        if (init.suvWindowWidth > 0) {
            // The window runs from 0 to the set width: a width of 10 gets centre 5.
            header.windowWidth = init.suvWindowWidth;
            header.windowCenter = init.suvWindowWidth / 2;
            header.windowValid = true;
        } else if (header.windowValid && !header.windowSuvScaled) {
            // Once per window read: the header outlives the pixel images built from it.
            header.windowWidth *= suvFactor;
            header.windowCenter *= suvFactor;
            header.windowSuvScaled = true;
        }
    } else if (header.windowValid) {
        // The upper end of the window is kept and the lower end moves to 0, so centre 40 and width
        // 400 become centre 120 and width 240. The flag keeps this to once per window read.
        if (init.zeroBasedWindow) {
            if (!header.windowZeroBased) {
                header.windowWidth = m_display.upperWindowBound;
                header.windowCenter = m_display.upperWindowBound / 2;
                header.windowZeroBased = true;
            }
        } else if (init.rangeCheckRule == 0 && init.rangeCheck) {
            // The limits themselves are still accepted; a centre or width beyond them asks for an
            // automatic window.
            return header.windowCenter < init.centerMinimum || header.windowCenter > init.centerMaximum ||
                   header.windowWidth < init.widthMinimum || header.windowWidth > init.widthMaximum;
        }
    } else if (!init.missingWindowSwitch) {
        setFullRangeWindow(header);
    } else if (init.missingWindowRule == 1) {
        header.windowWidth = init.fixedWidth;
        header.windowCenter = init.fixedCenter;
        header.windowValid = true;
    } else {
        return true;
    }
    return false;
}

void ImageInfo::applyVoiLutWindow() {
    if (m_display.chosenVoiLut < -1 || !m_tables.voiList || !m_tables.voiControl)
        return;
    CVoilutCntrl& control = *m_tables.voiControl;
    // The starting state is saved once, so windows chosen later do not overwrite it.
    if (control.saved == 0) {
        // Shifted by one so that 0 stands for no table and 1 for the table at index 0.
        control.chosenPlusOne = m_display.chosenVoiLut + 1;
        control.windowMode = m_display.windowSource;
        getHeaderWindow(control.values[1], control.values[0]);
        getHeaderWindow(control.values[3], control.values[2]);
        const ImageHeader* header = getHeader();
        if (header)
            getFullRangeWindow(*header, control.values[5], control.values[4]);
        control.saved = 1;
    }
    if (m_display.chosenVoiLut < 0 || m_display.chosenVoiLut >= static_cast<int>(m_tables.voiList->size()))
        return;
    OpacityData& entry = *(*m_tables.voiList)[static_cast<std::size_t>(m_display.chosenVoiLut)];
    // The source must become explicit, or applyWindowBySource would not use the width and centre
    // set below.
    m_display.windowSource = kWindowExplicit;
    // A table used for the first time starts with the saved full-range window and remembers it;
    // after that it brings back its own.
    if (!entry.hasRememberedWindow()) {
        m_display.windowCenter = control.values[4];
        m_display.windowWidth = control.values[5];
        entry.rememberWindow(m_display.windowCenter, m_display.windowWidth);
    } else {
        m_display.windowCenter = entry.getRememberedCenter();
        m_display.windowWidth = entry.getRememberedWidth();
    }
}

void ImageInfo::applyWindowBySource() {
    switch (m_display.windowSource) {
    case kWindowFromHeader:
        applyHeaderWindow();
        break;
    case kWindowAutomatic:
        applyAutoWindow(false, false);
        break;
    case kWindowExplicit:
        m_pixelImage->setWindow(m_display.windowWidth, m_display.windowCenter);
        break;
    default:
        break;
    }
}

void ImageInfo::applyDisplaySettings() {
    if (!m_pixelImage)
        return;
    ZubImage& image = *m_pixelImage;
    orientMammogram();
    // The SUV factor and the VOI table are settled before the header window, because
    // initHeaderWindow reads both outcomes.
    const double suvFactor = chooseSuvFactor();
    WindowInitSettings init;
    const bool hasInit = m_profile && m_profile->getWindowInit(init);
    chooseVoiLut(hasInit, init);

    ImageHeader* header = activeHeader();
    if (header) {
        if (initHeaderWindow(*header, hasInit, init, suvFactor)) {
            image.setRescaleOffset(header->rescaleOffset);
            image.setRescaleSlope(header->rescaleSlope);
            computeAutoWindow(false);
            // A computed window without a positive width is not used, and the header then gets the
            // full-range window.
            if (m_display.autoWindowValid && m_display.autoWindowWidth > 0)
                m_display.windowSource = m_display.initialWindowSource = kWindowAutomatic;
            else
                setFullRangeWindow(*header);
        } else {
            // Read after initHeaderWindow, which may have reset both values for an image of 8 bits
            // or less.
            image.setRescaleOffset(header->rescaleOffset);
            image.setRescaleSlope(header->rescaleSlope);
        }
    }

    const bool mask = hasInit && init.paddingMask && image.creationCode() == 2;
    // Without the mask setting this passes false and 0, which also clears a mask set earlier.
    image.setMask(mask && m_display.pixelPaddingPresent, mask ? m_display.pixelPaddingValue : 0);
    image.setValueFactor(suvFactor);
    if (m_skipModalityLut == 0 && m_profile && m_profile->appliesModalityLut() && !image.isLutApplied())
        image.applyLUT(m_tables.modality.get());
    image.setWindowFunction(m_display.voiLutFunction);
    image.setInvert(m_display.invert);
    image.setThreshold(m_display.thresholdEnabled, m_display.thresholdValue);
    image.setColorMap(DisplayTables::colorMapOf(m_display.colorMap));
    image.setPalette(DisplayTables::paletteOf(m_display.palette));
    image.setOutputLut(nullptr);
    image.setFilter(m_display.filter);

    // Pixels are treated as square when the aspect values differ by no more than 1e-6, and a zero
    // in either one leaves the image as it is.
    ScalingSettings scaling;
    if (header && m_profile && m_profile->getScaling(scaling) && scaling.squarePixels &&
        header->aspectX != 0 && header->aspectY != 0 && std::abs(header->aspectX - header->aspectY) > 1e-6)
        image.expandToSquarePixels(std::abs(header->aspectX), std::abs(header->aspectY));

    // This must come before applyWindowBySource, since a chosen table can change both the source
    // and the window that are applied there.
    applyVoiLutWindow();
    applyWindowBySource();
    convertZoomToFit();
}
