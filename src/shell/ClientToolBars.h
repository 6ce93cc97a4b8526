#pragma once

/// The client's toolbar resources: the main toolbar, whose buttons the filter bar above the
/// study list shows, and a second one that only gives further menu commands their icons. Each
/// is a toolbar of 20 x 20 images with the bitmap of the same id, compiled in.
namespace clienttoolbars {

constexpr int kMainToolBar = 128;
constexpr int kMenuToolBar = 130;

/// Registers both toolbars and their bitmaps; later calls change nothing.
void registerToolBars();

} // namespace clienttoolbars
