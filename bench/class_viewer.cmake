# One viewer's client playing the room's 640 x 480, 15 frames/s stream, against ffplay playing it.
vk_add_class_bench(NAME class_viewer)
