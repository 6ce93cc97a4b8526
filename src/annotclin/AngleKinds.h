#pragma once

/// Puts the creators of the angle and index kinds in force in the annotation type factory:
/// "cratio" (its variant by "CRATIO_TYPE"), "angle_2line" (a Cobb angle when "COBB" is true),
/// "angle_3point", "angle_CE", "angle_AA", "vertebral", "fta" and "evans_idx".
void registerAngleAnnotations();
