#pragma once

/// Puts the creators of the labelling and illustrating kinds in force in the annotation type
/// factory: the spine labels "spine", the spine circles "spine2", "text", "stamp", "template"
/// and "bitmap".
void registerLabelAnnotations();
