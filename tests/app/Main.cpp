/*
 * Registers the UI environment from a static initialiser, without an explicit call.
 */
#include "support/UiTestApp.h"

static const bool registered = kytest::registerUiEnvironment();
