# Time from browser creation to the first paint that shows a local page, through the browser layer against a bare
# WebKitGTK program doing the same (the same executable run as a child with "--bare"), and the resident memory of
# each with the page open. Needs an X display (Xvfb under scripts/test).
vk_add_bench(NAME browser_first_paint SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_first_paint.cpp
  LIBS vk_platform_browser vk_platform_sysstat vk_test_support)
vk_add_web_extension(FOR browser_first_paint SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_first_paint_page.cpp)
vk_webkit_test(browser_first_paint bench.browser_first_paint)
