# The anchor's resident memory over ten minutes on air with one viewer watching (the party programs of the lesson).
vk_add_class_bench(NAME anchor_memory)
