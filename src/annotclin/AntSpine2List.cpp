/*
 * Defines the virtual destructor of the circle list out of line.
 */
#include "annotclin/AntSpine2List.h"

#include "annotclin/AntSpine2.h"

AntSpine2List::~AntSpine2List() = default;
