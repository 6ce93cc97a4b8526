#pragma once

class CBitmapEx;

/// The pictures the series thumbnails draw instead of images, compiled into the program as
/// bitmap resources: the red cross of an image that could not be had (212), the sheet with a
/// download arrow of a study whose images stay on their peer (220) and the SOP class pictures
/// the application hands out for objects that are no ordinary image (213 to 222).
namespace thumbicons {

constexpr int kNoImageBitmap = 212;
constexpr int kRemoteStudyBitmap = 220;

/// Registers the resources once (a resource already registered is kept).
void registerAll();
/// The pictures, loaded on first use; never null (empty when the resource is missing).
const CBitmapEx& noImage();
const CBitmapEx& remoteStudy();

} // namespace thumbicons
