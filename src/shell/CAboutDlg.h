#pragma once

#include <string>
#include <utility>

#include "core/messages/MessageIds.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

/// The client's about box (template 159): its picture (resource 151) and "Version" with the
/// program's product version on light grey, closed by its button or Escape. The plain part holds
/// what the box shows and how it answers; AboutDlgWidget draws it and takes the mouse.
class CAboutDlg {
public:
    static constexpr int kTemplate = 159;
    static constexpr int kPictureId = 2001;
    static constexpr int kVersionId = 2008;
    static constexpr int kPictureResource = 151;
    /// The message that names the box's font face in the current language.
    static constexpr unsigned kFontFaceMessage = msg::kCalibri946;
    static constexpr int kFontPoints = 10;
    static constexpr platform::gfx::ColorRef kBackground = platform::gfx::makeRgb(226, 226, 226);
    static constexpr platform::gfx::ColorRef kFocusBackground = platform::gfx::makeRgb(204, 255, 204);
    /// The template's size and its controls' places, in dialog units.
    static constexpr int kWidthUnits = 147;
    static constexpr int kHeightUnits = 251;
    static constexpr platform::gfx::Rect kPictureUnits{0, 0, 147, 228};
    static constexpr platform::gfx::Rect kVersionUnits{0, 212, 147, 224};
    static constexpr platform::gfx::Rect kCloseUnits{102, 232, 144, 248};
    static constexpr int kSeparatorUnits = 228;

    /// productVersion: the ProductVersion of the program's version block ("" when it has none).
    explicit CAboutDlg(std::string productVersion) : m_productVersion(std::move(productVersion)) {}

    /// The start of the box: the version text; the picture is registered once.
    void onInitDialog();
    const std::string& versionText() const { return m_versionText; }
    /// The face name of the box's font in the current language.
    static std::string fontFace();

    /// The dialog base units of the box's font (DialogUnits): four horizontal and eight vertical
    /// dialog units.
    void setDialogBase(int baseX, int baseY);
    /// A rectangle of the template in pixels of the box's client area.
    platform::gfx::Rect toPixels(const platform::gfx::Rect& units) const;
    /// WM_NCHITTEST: a point of the client area on the picture drags the box as its caption.
    bool isCaption(const platform::gfx::Point& client) const;

    /// The box has ended (its button or Escape).
    void end() { m_ended = true; }
    bool isEnded() const { return m_ended; }

private:
    std::string m_productVersion;
    std::string m_versionText;
    int m_baseX = 4;
    int m_baseY = 8;
    bool m_ended = false;
};
