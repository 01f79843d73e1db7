// The client program.
#include "Entry/Entry.h"

int main() { return VkLiveMain(); }
