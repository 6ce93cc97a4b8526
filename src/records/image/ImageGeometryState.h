#pragma once

/// How a record lays out its frames as tiles: the tile layout (1 side by side, 2 one above the
/// other, 3 a slab) and the offsets across and along the tiles. A plain value copied by
/// assignment.
struct ImageGeometryState {
    int tileLayout = 0;
    double tileOffsetAcross = 0;
    double tileOffsetAlong = 0;
};
