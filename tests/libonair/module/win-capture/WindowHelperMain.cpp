// A window of another process for the window list tests: creates one mapped window with the given class, title and
// parent (0: the root) on the given display, marks it with its process id, writes the window's id into the ready
// file and waits until it is killed.
//
// Usage: capture_window_helper <display> <parent> <class> <title> <ready file>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) return 3;
    const Window root = DefaultRootWindow(display);
    const Window parent = std::strtoul(argv[2], nullptr, 0) != 0 ? std::strtoul(argv[2], nullptr, 0) : root;
    const Window window = XCreateSimpleWindow(display, parent, 10, 10, 200, 100, 0, 0, 0x00FF00);
    std::string className = argv[3];
    std::string instance = "helper";
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, argv[4]);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);
    const std::string ready = argv[5] + std::string(".part");
    FILE* file = std::fopen(ready.c_str(), "w");
    if (file == nullptr) return 4;
    std::fprintf(file, "%lu\n", window);
    std::fclose(file);
    std::rename(ready.c_str(), argv[5]);
    for (;;) pause();
}
