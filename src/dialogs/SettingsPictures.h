#pragma once

class CBitmapEx;

namespace dialogs {

/// The application's pictures of the settings dialog: the tab face (five looks stacked, the
/// ends of 4 pixels kept when stretched) and the footer band (ends of 10 pixels). Both are our
/// own drawings, registered under their resource ids the first time they are asked for, unless
/// the program registered pictures of its own there.
inline constexpr int kTabFaceBitmap = 148;
inline constexpr int kFooterBitmap = 155;

const CBitmapEx& tabFaceImage();
const CBitmapEx& footerImage();

/// The distance between two tabs of the column: one frame of the face and 2 pixels.
inline int tabPitch(int frameHeight) {
    return frameHeight + 2;
}

} // namespace dialogs
