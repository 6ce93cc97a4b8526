#pragma once

class CBitmapEx;

/// The application's shared pictures: the button and tab face (five looks stacked, the ends of
/// 4 pixels kept when stretched) that the settings dialog's tabs, the dialogs' face buttons and
/// the about box's Close button draw with, and the settings dialog's footer band (ends of 10
/// pixels). Both are our own drawings, registered under their resource ids the first time they
/// are asked for, unless the program registered pictures of its own there.
inline constexpr int kTabFaceBitmap = 148;
inline constexpr int kFooterBitmap = 155;

const CBitmapEx& tabFaceImage();
const CBitmapEx& footerImage();

/// The distance between two tabs of the column: one frame of the face and 2 pixels.
inline int tabPitch(int frameHeight) {
    return frameHeight + 2;
}
