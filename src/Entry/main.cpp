// The client program.
#include <clocale>

#include "Entry/Entry.h"

int main() {
    // Text is UTF-8 throughout; the C library's wide/narrow conversions (swprintf's %s, mbstowcs) follow it too.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return VkLiveMain();
}
