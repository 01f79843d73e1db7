# Whiteboard save file: writing and reading the drawings of 30 pages of 100 shapes.
vk_add_bench(NAME wbss_savefile SOURCES ${CMAKE_CURRENT_LIST_DIR}/wbss_savefile.cpp LIBS wbss_internal)
