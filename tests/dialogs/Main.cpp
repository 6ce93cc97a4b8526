#include "support/UiTestApp.h"

// Widgets of the dialogs run offscreen.
static const bool registered = kytest::registerUiEnvironment();
