#pragma once

/// Puts every annotation kind of this client in force: the image records' annotation and
/// perfusion-region sets, and the creators of the line, point and region kinds, the angle and
/// index kinds, the labelling kinds, the echo lines and traces, the left-ventricle outline and
/// the E/A pair. Start-up calls it once; calling it again changes nothing.
void registerClientAnnotationKinds();
