/*
 * Fills in the about box's text and picture and turns its template rectangles into pixels.
 * setDialogBase has to run before toPixels and isCaption for the font's real scale to count; until
 * then units pass through unchanged.
 */
#include "shell/CAboutDlg.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"
#include "core/messages/Messages.h"

extern const unsigned char kAboutPictureBmp[];
extern const unsigned long kAboutPictureBmpSize;

void CAboutDlg::onInitDialog() {
    // The picture is our own drawing; a program that registered one of its own keeps it.
    if (findBitmapResource(kPictureResource).empty()) {
        registerBitmapResource(kPictureResource,
                               std::span<const std::uint8_t>(kAboutPictureBmp, kAboutPictureBmpSize));
    }
    m_versionText = "Version " + m_productVersion;
}

std::string CAboutDlg::fontFace() {
    return util::getMessage(kFontFaceMessage);
}

void CAboutDlg::setDialogBase(int baseX, int baseY) {
    m_baseX = baseX;
    m_baseY = baseY;
}

platform::gfx::Rect CAboutDlg::toPixels(const platform::gfx::Rect& units) const {
    // Multiplying before dividing loses the fraction only at the end: with bases 6 and 13 the
    // picture's corner 147, 228 becomes 220, 370.
    return {units.left * m_baseX / 4, units.top * m_baseY / 8, units.right * m_baseX / 4,
            units.bottom * m_baseY / 8};
}

bool CAboutDlg::isCaption(const platform::gfx::Point& client) const {
    return toPixels(kPictureUnits).contains(client);
}
