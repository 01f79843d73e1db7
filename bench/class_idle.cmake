# The viewer's client idle on the live list and in a room with nothing playing: CPU time and wake-ups per second.
vk_add_class_bench(NAME class_idle)
