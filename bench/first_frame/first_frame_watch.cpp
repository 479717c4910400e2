// first_frame_watch PROGRAM [ARGUMENTS...]: starts the program on $DISPLAY and prints, in
// milliseconds, how long it took until its first top-level window showed its first frame: the
// moment the pixel in the middle of the window is no longer the black of the display's root
// (start Xvfb with -br). Then ends the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

// POSIX has programs declare this themselves. It is handed to the child so that it inherits
// DISPLAY and opens on the display watched here.
extern char** environ;

// Exits with 0 once a frame was seen, 1 if the program ended early, time ran out or the display
// was lost, and 2 if the watch could not be set up.
int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_frame_watch PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "first_frame_watch: cannot open the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure events on the root report the mapping of its direct children, the top-level
    // windows. Asking before the program starts, and waiting for the server's verdict, means that
    // an early map can't be missed.
    xcb_void_cookie_t selected =
        xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, selected)) {
        std::free(error);
        std::fprintf(stderr, "first_frame_watch: cannot watch the root window\n");
        return 2;
    }

    // Taken before the spawn, so process creation and library loading count towards the result.
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    // The child's argument list starts at argv[1], its own name, and ends with the null that
    // closes argv.
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "first_frame_watch: cannot start %s\n", argv[1]);
        return 2;
    }

    int result = 1;
    xcb_window_t mapped = XCB_NONE;
    int16_t middleX = 0;
    int16_t middleY = 0;
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    const auto deadline = started + std::chrono::seconds(60);
    while (result == 1) {
        int status = 0;
        // This returns at once because the child has already been reaped. Falling through to
        // kill() would signal a process id that may belong to another process.
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "first_frame_watch: %s ended before it showed a window\n", argv[1]);
            return 1;
        }
        // The time left also caps the poll below: with 30 ms to go and no window yet, it waits 30
        // ms instead of 50.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            std::fprintf(stderr, "first_frame_watch: no window within 60 s\n");
            break;
        }
        // Once the window is mapped, its middle pixel is read every millisecond.
        poll(&watched, 1, int(std::min<long>(left.count(), mapped == XCB_NONE ? 50 : 1)));
        // Runs whatever poll() returned, since xcb may have queued events while it was reading a
        // reply, and the socket then shows nothing new.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The mask drops the top bit, which marks events sent by other clients. Only the first
            // suitable window is followed; override-redirect ones, such as menus and tooltips, are
            // passed over.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped == XCB_NONE) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                xcb_get_geometry_reply_t* geometry =
                    map->override_redirect
                        ? nullptr
                        : xcb_get_geometry_reply(connection, xcb_get_geometry(connection, map->window),
                                                 nullptr);
                if (geometry) {
                    mapped = map->window;
                    // The position is relative to the root, as the image request needs: x = 100
                    // and width = 1280 give 740.
                    middleX = int16_t(geometry->x + geometry->width / 2);
                    middleY = int16_t(geometry->y + geometry->height / 2);
                    std::free(geometry);
                }
            }
            std::free(event);
        }
        if (mapped != XCB_NONE) {
            xcb_get_image_reply_t* image =
                xcb_get_image_reply(connection,
                                    xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                                  middleX, middleY, 1, 1, ~0u),
                                    nullptr);
            if (image) {
                const uint8_t* pixel = xcb_get_image_data(image);
                const int length = xcb_get_image_data_length(image);
                bool drawn = false;
                // In the usual 32-bit layout with the low byte first, these three bytes are the
                // colours and the fourth is no sign of drawing.
                for (int i = 0; i < length && i < 3; ++i)
                    drawn = drawn || pixel[i] != 0;
                std::free(image);
                if (drawn) {
                    const std::chrono::duration<double, std::milli> elapsed =
                        std::chrono::steady_clock::now() - started;
                    std::printf("%.1f\n", elapsed.count());
                    result = 0;
                }
            }
        }
        // A lost connection would otherwise keep the loop spinning until the deadline.
        if (xcb_connection_has_error(connection))
            break;
    }
    // The child had not been reaped when the loop ended, so its id is still its own. The blocking
    // wait then lasts until it has exited.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(connection);
    return result;
}
