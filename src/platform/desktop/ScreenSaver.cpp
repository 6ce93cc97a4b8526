#include "platform/desktop/ScreenSaver.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform::desktop {

namespace {

struct ScreenSaverDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

} // namespace

bool screenSaverRunning() {
    // Asked a few times a minute at most: a connection of its own per question keeps the query
    // free of the toolkit's connection and of any thread.
    if (std::getenv("DISPLAY") == nullptr) {
        return false;
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ScreenSaverDisconnect> connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection.get(), &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return false;
    }
    std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> info(
        xcb_screensaver_query_info_reply(
            connection.get(), xcb_screensaver_query_info(connection.get(), screens.data->root), nullptr),
        &std::free);
    return info != nullptr &&
           (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE);
}

} // namespace platform::desktop
