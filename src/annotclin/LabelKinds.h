#pragma once

/// Puts the creators of the labelling kinds in force in the annotation type factory: the spine
/// labels "spine" and the spine circles "spine2".
void registerLabelAnnotations();
