# A chat line from the anchor to eight viewers' windows through the hub server: its delay and the hub's CPU per line.
vk_add_class_bench(NAME class_chat LIBS PkgConfig::X11)
