/*
 * Computes where the parts of a message box go, by arithmetic on sizes measured beforehand.
 * layoutMessageBox places the icon and text first, puts a row of buttons beneath them, makes the
 * client area wide enough for both and finally centres the window. The style bits choose the icon,
 * the button set and the default button; an icon or button without a measured size is left out.
 */
#include "dialogs/MessageBoxLayout.h"

#include <algorithm>

#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

/// The margin around the content and between the controls.
constexpr int kMargin = 10;
/// The gap between the icon and the text: the margin on both sides of the icon.
constexpr int kIconGap = 2 * kMargin;

bool isZero(const platform::gfx::RECT& rect) {
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

} // namespace

StandardIcon messageBoxIcon(unsigned style) {
    switch (style & platform::kMbIconMask) {
    case platform::kMbIconError:
        return StandardIcon::Hand;
    case platform::kMbIconWarning:
        return StandardIcon::Exclamation;
    case platform::kMbIconInformation:
        return StandardIcon::Asterisk;
    default:
        return StandardIcon::Question;
    }
}

int messageBoxDefaultButton(unsigned style) {
    // The second button is tested first; a set without that button has no default.
    const std::vector<int> buttons = platform::messageBoxButtons(style);
    const std::size_t pick = (style & platform::kMbDefButton2) != 0   ? 1
                             : (style & platform::kMbDefButton3) != 0 ? 2
                                                                      : 0;
    // Index 0 gives 0 rather than the first button's id, and callers then fall back to the first
    // button themselves. For a Yes/No set the second-button bit gives No; the third-button bit
    // gives index 2, past the end, so 0.
    return pick > 0 && pick < buttons.size() ? buttons[pick] : 0;
}

MessageBoxLayout layoutMessageBox(const MessageBoxMeasures& measures, unsigned style,
                                  const platform::gfx::RECT& area, const platform::gfx::RECT& parentRect) {
    MessageBoxLayout layout;
    platform::gfx::RECT text{kMargin, kMargin, kMargin + measures.textWidth, kMargin + measures.textHeight};
    int contentBottom = text.bottom;
    if (measures.iconSize) {
        layout.icon = messageBoxIcon(style);
        const auto [iconWidth, iconHeight] = *measures.iconSize;
        layout.iconRect = {kMargin, kMargin, kMargin + iconWidth, kMargin + iconHeight};
        // With a 32-pixel icon the text starts at 10 + 32 + 20 = 62, while the icon ends at 42.
        text.left += iconWidth + kIconGap;
        text.right += iconWidth + kIconGap;
        contentBottom = std::max(text.bottom, layout.iconRect.bottom);
    }
    int contentWidth = std::max(text.right + kMargin, 0);
    const int contentHeight = std::max(contentBottom + kMargin, 0);
    // The text sits in the middle of the content's height; a text taller than the icon at the top.
    const int textTop = (text.top + contentBottom + kMargin - text.bottom) / 2;
    // For an icon 32 high and a text 16 high, contentBottom is 42 and textTop is (10 + 42 + 10 -
    // 26) / 2 = 18, which leaves 18 pixels above and below the text in a contentHeight of 52.
    layout.textRect = {text.left, textTop, text.right, textTop + (text.bottom - text.top)};

    int rowWidth = kMargin;
    int rowHeight = 0;
    for (int id : platform::messageBoxButtons(style)) {
        const auto size = measures.buttonSizes.find(id);
        // Skipping unmeasured buttons keeps layout.buttons to ids that buttonSizes.at finds below.
        if (size == measures.buttonSizes.end())
            continue;
        layout.buttons.push_back(id);
        rowWidth += size->second.first + kMargin;
        rowHeight = std::max(rowHeight, size->second.second);
    }
    // Two buttons 75 wide make rowWidth 10 + 85 + 85 + 10 = 190. With a content width of 300 the
    // row starts at (300 - 190) / 2 + 10 = 65; with 190 or less it starts at 10 and the client
    // width becomes 190.
    rowWidth += kMargin;
    int x = kMargin;
    if (contentWidth > rowWidth)
        x = (contentWidth - rowWidth) / 2 + kMargin;
    else
        contentWidth = rowWidth;
    for (int id : layout.buttons) {
        const auto [width, height] = measures.buttonSizes.at(id);
        layout.buttonRects[id] = {x, contentHeight + kMargin, x + width, contentHeight + kMargin + height};
        x += width + kMargin;
    }
    layout.clientWidth = contentWidth;
    layout.clientHeight = contentHeight + kMargin + rowHeight + kMargin;

    const int width = layout.clientWidth + measures.frameWidth;
    const int height = layout.clientHeight + measures.frameHeight;
    const platform::gfx::RECT& around = isZero(area) ? parentRect : area;
    const int centreX = (around.left + around.right) / 2;
    const int centreY = (around.top + around.bottom) / 2;
    // Right and bottom are computed from left and top, so an odd size is kept: width 301 around
    // centre 500 gives 350 to 651.
    layout.window = {centreX - width / 2, centreY - height / 2, centreX - width / 2 + width,
                     centreY - height / 2 + height};

    const int wanted = messageBoxDefaultButton(style);
    // A default whose control was not measured is dropped, and the focus then goes to the first
    // button shown.
    if (wanted != 0 && measures.buttonSizes.count(wanted) != 0)
        layout.defaultButton = wanted;
    layout.focus = layout.defaultButton != 0 ? layout.defaultButton
                                             : (layout.buttons.empty() ? 0 : layout.buttons.front());
    return layout;
}

} // namespace dialogs
