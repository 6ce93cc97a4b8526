#pragma once

#include <vector>

/// A toolbar resource: the size of its images and one command id per item in order (0 for a
/// separator). Its images are the bitmap resource of the same id, one image per non-zero id,
/// side by side.
struct ToolBarResource {
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<unsigned> commandIds;
};

/// Registers the toolbar of an id (the shell registers the application's at start).
void registerToolBarResource(int id, ToolBarResource toolbar);
/// The toolbar of an id; false when none is registered.
bool findToolBarResource(int id, ToolBarResource& toolbar);
