# Every outside library comes from a Debian package (scripts/install-deps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# libcurl is opened at run time, on the first network request
# (linux/backends/curl/Qel_CurlLibrary.hpp): the engine takes only its header.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# libav only in the media module (korvel_media), never in the engine itself.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)

# Debian's Lua module libraries ship no development links; they take lua_* from
# the process, so they link beside the C++ build of Lua as they are.
set(KORVEL_LUA_MODULE_LIBS)
foreach(mod filesystem.so.0 lpeg.so.2 socket.so.2 mime.so.2)
  find_library(LUAMOD_${mod} NAMES liblua5.1-${mod} REQUIRED)
  list(APPEND KORVEL_LUA_MODULE_LIBS ${LUAMOD_${mod}})
endforeach()

find_package(Threads REQUIRED)
find_package(box2d REQUIRED)

add_library(korvel_deps INTERFACE)
target_link_libraries(korvel_deps INTERFACE
  PkgConfig::LUA ${KORVEL_LUA_MODULE_LIBS}
  PkgConfig::SDL2 PkgConfig::EGL PkgConfig::GLES2 PkgConfig::PNG PkgConfig::JPEG PkgConfig::EXIF
  PkgConfig::SQLITE3 PkgConfig::CRYPTO
  PkgConfig::FREETYPE PkgConfig::HARFBUZZ PkgConfig::FONTCONFIG
  PkgConfig::OPENAL PkgConfig::SNDFILE
  box2d::box2d Threads::Threads ${CMAKE_DL_LIBS})

target_include_directories(korvel_deps INTERFACE ${CURL_INCLUDE_DIRS})

# The overlay layer's pictures (alerts, text fields, maps, pickers) are drawn
# with cairo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(korvel_deps INTERFACE PkgConfig::CAIRO)

# Cameras: V4L2 devices through libv4l2, which converts their formats to RGB.
pkg_check_modules(V4L2 REQUIRED IMPORTED_TARGET libv4l2)
target_link_libraries(korvel_deps INTERFACE PkgConfig::V4L2)
