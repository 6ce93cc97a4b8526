#pragma once

/// Puts the creators of the labelling and illustrating kinds in force in the annotation type
/// factory: the spine labels "spine", "text", "stamp", "template" and "bitmap".
void registerLabelAnnotations();
