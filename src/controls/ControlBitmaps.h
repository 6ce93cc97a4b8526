#pragma once

/// The resource id of the sort-mark strip of the list headers: ten 12 x 7 marks on light grey,
/// descending keys 1 to 5, then ascending keys 1 to 5.
constexpr int kSortMarkBitmap = 147;
/// The resource id of the menus' 20 x 20 check mark, black on light grey.
constexpr int kCheckMarkBitmap = 138;

/// Registers the controls' own drawings under their resource ids, leaving alone an id the
/// program has registered a bitmap of its own under.
void registerControlBitmaps();
