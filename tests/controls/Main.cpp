#include "annot/DrawPrimitives.h"
#include "support/UiTestApp.h"

static const bool registered = kytest::registerUiEnvironment();
// The program starts the anti-aliased renderer at the end of its start-up; the controls' faces
// (gradients, smoothed captions) need it.
static const bool renderer = startGdiplus(true);
