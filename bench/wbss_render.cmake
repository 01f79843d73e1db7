# Whiteboard page rendering: pages per second through Render, copy-out and delivery.
vk_add_bench(NAME wbss_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/wbss_render.cpp LIBS wbss_internal)
