/*
 * Finds other programs' windows by title and asks the window manager to close or minimise them.
 * Each public function opens its own connection, checks ready() and disconnects on return, so
 * nothing is kept between calls. The two that send a request finish with sync(), and their true
 * means that the server has processed the request, not that the window has closed or shrunk.
 */
#include "platform/x11/ForeignWindows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {

namespace {

constexpr std::uint32_t kIconicState = 3;

/// One connection with its EWMH atoms, for one request.
class Display {
public:
    // Sets m_ready only after every step has succeeded. The other members that talk to the server
    // rely on it, so callers must check ready() first.
    Display() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        m_connection = xcb_connect(nullptr, &m_screen);
        // On failure xcb_connect still returns an object, so the error state is the real test.
        // That object has to be released too, which is why the destructor disconnects even when
        // m_ready is false.
        if (m_connection == nullptr || xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        if (xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_connection, &m_ewmh), nullptr) == 0) {
            return;
        }
        m_ready = true;
    }
    ~Display() {
        if (m_ready) {
            xcb_ewmh_connection_wipe(&m_ewmh);
        }
        if (m_connection != nullptr) {
            xcb_disconnect(m_connection);
        }
    }
    // A copy would disconnect the same connection twice.
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ready() const { return m_ready; }
    xcb_ewmh_connection_t& ewmh() { return m_ewmh; }
    xcb_connection_t* connection() const { return m_connection; }
    int screen() const { return m_screen; }
    xcb_window_t root() { return m_ewmh.screens[m_screen]->root; }

    /// Waits until the server has handled every request sent so far. Without it a request
    /// followed at once by the disconnect can be lost: a busy server that sees the closed
    /// socket before reading it drops what was still unread.
    bool sync() {
        // The focus itself is of no interest. The server handles one client's requests in order,
        // so this reply proves that the earlier ones were processed; a null reply means the
        // connection failed.
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return reply != nullptr;
    }

    /// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
    std::string title(xcb_window_t window) {
        xcb_ewmh_get_utf8_strings_reply_t name{};
        if (xcb_ewmh_get_wm_name_reply(&m_ewmh, xcb_ewmh_get_wm_name(&m_ewmh, window), &name, nullptr) != 0) {
            // The string comes with a length and need not end in a zero byte; it is copied before
            // the wipe frees it.
            std::string text(name.strings, name.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            return text;
        }
        // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        // Also the case when the window was closed after the client list was read; its title then
        // counts as empty.
        if (!reply) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
    bool m_ready = false;
};

} // namespace

std::optional<XWindow> findWindowByTitle(const std::string& text) {
    Display display;
    if (!display.ready()) {
        return std::nullopt;
    }
    xcb_ewmh_get_windows_reply_t clients{};
    if (xcb_ewmh_get_client_list_reply(&display.ewmh(),
                                       xcb_ewmh_get_client_list(&display.ewmh(), display.screen()), &clients,
                                       nullptr) == 0) {
        return std::nullopt;
    }
    std::optional<XWindow> found;
    for (std::uint32_t i = 0; i < clients.windows_len && !found; ++i) {
        // A plain, case-sensitive substring test. An empty text is found in any title, so it picks
        // the first window in the list.
        if (display.title(clients.windows[i]).find(text) != std::string::npos) {
            found = clients.windows[i];
        }
    }
    xcb_ewmh_get_windows_reply_wipe(&clients);
    return found;
}

bool closeWindow(XWindow window) {
    Display display;
    if (!display.ready()) {
        return false;
    }
    xcb_ewmh_request_close_window(&display.ewmh(), display.screen(), window, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return display.sync();
}

bool minimizeWindow(XWindow window) {
    Display display;
    if (!display.ready()) {
        return false;
    }
    // ICCCM 4.1.4: a client message WM_CHANGE_STATE with IconicState to the root window.
    const char* name = "WM_CHANGE_STATE";
    // The 0 for only_if_exists makes the server create the atom if it is new, so a null reply
    // means a failed request and not an unknown name.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            display.connection(),
            xcb_intern_atom(display.connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    if (!atom) {
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    event.data.data32[0] = kIconicState;
    // The event goes to the root window, where the window manager listens with these masks; the
    // window to minimise is named only inside the event.
    xcb_send_event(display.connection(), 0, display.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    return display.sync();
}

} // namespace platform::x11
