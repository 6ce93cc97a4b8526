#include "platform/ui/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform::ui {

void releaseFontConfiguration() {
    FcConfig* empty = FcConfigCreate();
    if (empty == nullptr) {
        return; // out of memory: Qt's teardown loads the system's configuration as before
    }
    // Current, fontconfig holds a reference of its own (and builds the empty font sets); the
    // one made here is dropped either way.
    FcConfigSetCurrent(empty);
    FcConfigDestroy(empty);
}

} // namespace platform::ui
