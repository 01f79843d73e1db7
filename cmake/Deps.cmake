# Every outside library is found once here and used through its imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)

pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(GLOG REQUIRED IMPORTED_TARGET libglog)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(JANSSON REQUIRED IMPORTED_TARGET jansson)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(LIBOBS REQUIRED IMPORTED_TARGET libobs)
# The X display libobs's global core runs on (XInitThreads, XOpenDisplay).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The display layer's X server source: RandR monitors, MIT-SHM, Composite and XFixes.
pkg_check_modules(XDISPLAY REQUIRED IMPORTED_TARGET xext xcomposite xrandr xfixes)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavutil libswscale libswresample libavfilter libavdevice)
# FFmpeg's codecs alone, for code that only encodes or decodes: the device and filter libraries bring sound servers
# (JACK, SDL) that keep memory for the process, so a shared library unloaded at run time does not link them.
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
pkg_check_modules(X264 REQUIRED IMPORTED_TARGET x264)
pkg_check_modules(LIBRTMP REQUIRED IMPORTED_TARGET librtmp)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The toolkit's host windows on an X display: their pictures go to cairo-xlib surfaces.
pkg_check_modules(CAIRO_XLIB REQUIRED IMPORTED_TARGET cairo-xlib)
# Synthetic pointer and key events of the X window tests.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
# The picture decoders (pages, avatars and skins come from servers): libjpeg-turbo, libpng above, giflib.
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
# WebKitGTK 4.1 with GTK 3 for the browser layer; the web-process module links the web-extension half.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
# GModule's flags make every program that links WebKit export all its symbols, for g_module_open(NULL) look-ups that
# nothing here makes: the programs export what they did before they linked WebKit.
foreach(target PkgConfig::WEBKIT PkgConfig::WEBKIT_EXTENSION)
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options "-Wl,--export-dynamic")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
  endif()
endforeach()

# libyuv ships no pkg-config file.
find_library(LIBYUV_LIBRARY yuv REQUIRED)
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
add_library(vk_libyuv INTERFACE IMPORTED)
set_target_properties(vk_libyuv PROPERTIES INTERFACE_LINK_LIBRARIES "${LIBYUV_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")

# The dynamic loader's library (dlopen), as a target like every other outside library.
add_library(Dl::dl INTERFACE IMPORTED)
set_target_properties(Dl::dl PROPERTIES INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")

# cpp-httplib is a header-only package.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)

# The one CJK font every drawing layer measures and draws with.
find_file(VK_CJK_FONT NAMES wqy-microhei.ttc PATHS /usr/share/fonts/truetype/wqy REQUIRED)
