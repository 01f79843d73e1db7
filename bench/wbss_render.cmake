# Whiteboard page rendering: pages per second through Render, copy-out and delivery.
if(TARGET wbss_internal)
  vk_add_bench(NAME wbss_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/wbss_render.cpp LIBS wbss_internal)
endif()
