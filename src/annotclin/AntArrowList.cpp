/*
 * Defines the list's destructor out of line, where AntArrow is complete.
 */
#include "annotclin/AntArrowList.h"

#include "annot/AntArrow.h"

AntArrowList::~AntArrowList() = default;
