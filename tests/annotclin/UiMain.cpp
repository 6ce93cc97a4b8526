// The one offscreen application of the clinical annotation tests: texts are measured, and
// stamps, templates and bitmaps drawn, on Qt surfaces; pictures are decoded through Qt.
#include "support/UiTestApp.h"

static const bool registered = kytest::registerUiEnvironment();
