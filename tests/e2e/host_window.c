/* A window of another program for Fogloom to draw in, as a screensaver framework has one:
 * it listens to keys, buttons and pointer motion on it (so that no other client may take the
 * buttons), and a pixmap beside it. Prints "WINDOW PIXMAP" in hexadecimal once the window is
 * shown, then reads commands from stdin, answering each with "ok":
 *   size W H   resizes the window
 *   unmap      takes it off the screen (as a settings dialog hides its preview)
 *   map        shows it again
 *   destroy    destroys it
 * and ends at the end of stdin. With "argb", the window has a visual of 32 bits whose top
 * eight are alpha, as a compositing manager's windows have.
 *
 *   host_window WIDTH HEIGHT [argb] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
    const int argb = argc == 4 && strcmp(argv[3], "argb") == 0;
    if (argc != 3 && !argb) {
        fprintf(stderr, "usage: host_window WIDTH HEIGHT [argb]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "host_window: no display\n");
        return 1;
    }
    const unsigned width = (unsigned)atoi(argv[1]), height = (unsigned)atoi(argv[2]);
    const int screen = DefaultScreen(display);
    /* A background of its own colour, so that what the guest paints black shows as its work. */
    Window window = 0;
    if (argb) {
        XVisualInfo info;
        if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) {
            fprintf(stderr, "host_window: no 32-bit visual\n");
            return 1;
        }
        XSetWindowAttributes attributes;
        memset(&attributes, 0, sizeof attributes);
        attributes.colormap = XCreateColormap(display, RootWindow(display, screen), info.visual, AllocNone);
        attributes.background_pixel = 0xFF336699;
        attributes.border_pixel = 0;
        window = XCreateWindow(display, RootWindow(display, screen), 10, 10, width, height, 0, 32, InputOutput,
                               info.visual, CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    } else {
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, width, height, 0, 0, 0x336699);
    }
    XStoreName(display, window, "saver host");
    XSelectInput(display, window,
                 StructureNotifyMask | ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask);
    const Pixmap pixmap = XCreatePixmap(display, window, 8, 8, argb ? 32u : (unsigned)DefaultDepth(display, screen));
    /* A window manager that is still starting may lose the request to map it: asked again
     * every second until the window shows. */
    int mapped = 0;
    for (int attempt = 0; attempt < 30 && !mapped; ++attempt) {
        XMapWindow(display, window);
        XFlush(display);
        const time_t until = time(NULL) + 1;
        while (!mapped && time(NULL) <= until) {
            XEvent event;
            if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) {
                mapped = 1;
            } else {
                struct pollfd wait = {ConnectionNumber(display), POLLIN, 0};
                poll(&wait, 1, 50);
            }
        }
    }
    if (!mapped) {
        fprintf(stderr, "host_window: the window was never shown\n");
        return 1;
    }
    XSync(display, False);
    printf("0x%lx 0x%lx\n", window, pixmap);
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin) != NULL) {
        unsigned w = 0, h = 0;
        if (sscanf(line, "size %u %u", &w, &h) == 2) {
            XResizeWindow(display, window, w, h);
        } else if (strncmp(line, "unmap", 5) == 0) {
            XUnmapWindow(display, window);
        } else if (strncmp(line, "map", 3) == 0) {
            XMapWindow(display, window);
        } else if (strncmp(line, "destroy", 7) == 0) {
            XDestroyWindow(display, window);
        } else {
            fprintf(stderr, "host_window: unknown command %s", line);
            return 2;
        }
        XSync(display, False);
        printf("ok\n");
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
