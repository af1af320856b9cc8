# Third-party libraries, all from Debian 12 packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenGL REQUIRED)
find_package(glfw3 REQUIRED)
# The clipboard's file lists: an X connection of their own (qh-platform).
find_package(X11 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(meshoptimizer REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The collaboration transport: QUIC over GnuTLS.
pkg_check_modules(NGTCP2 REQUIRED IMPORTED_TARGET libngtcp2 libngtcp2_crypto_gnutls)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(OPENH264 REQUIRED IMPORTED_TARGET openh264)
pkg_check_modules(RAV1E REQUIRED IMPORTED_TARGET rav1e)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
find_package(Vulkan REQUIRED)
find_package(Fontconfig REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# A hosted session asks the home router to forward its port: UPnP IGD, else NAT-PMP.
pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
find_path(NATPMP_INCLUDE_DIR natpmp.h REQUIRED)
find_library(NATPMP_LIBRARY natpmp REQUIRED)

if(QH_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # An independent reader of the GLB files the export writes.
  find_package(TinyGLTF REQUIRED)
endif()
if(QH_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Reference points of the encoder benchmarks only.
  pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
  pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
endif()

# Dear ImGui ships as a static library; its GLFW and OpenGL 3 back ends ship as sources.
if(NOT TARGET qh_imgui)
  find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(IMGUI_LIBRARY imgui REQUIRED)
  find_library(STB_LIBRARY stb REQUIRED)
  set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends)
  set(QH_IMGUI_CORE_OBJECTS)
  if(QH_SHARED_LIBS)
    # One copy of ImGui's global context for every shared library that draws: its core objects and its
    # FreeType font builder (not the archive's other back ends) go into this library.
    set(_imgui_objects imgui.o imgui_demo.o imgui_draw.o imgui_tables.o imgui_widgets.o imgui_stdlib.o
                       imgui_freetype.o)
    set(_imgui_dir ${CMAKE_BINARY_DIR}/imgui-core)
    file(MAKE_DIRECTORY ${_imgui_dir})
    execute_process(COMMAND ${CMAKE_AR} x ${IMGUI_LIBRARY} ${_imgui_objects}
                    WORKING_DIRECTORY ${_imgui_dir} COMMAND_ERROR_IS_FATAL ANY)
    list(TRANSFORM _imgui_objects PREPEND ${_imgui_dir}/ OUTPUT_VARIABLE QH_IMGUI_CORE_OBJECTS)
  endif()
  add_library(qh_imgui ${QH_LIBRARY_TYPE}
    ${IMGUI_BACKEND_DIR}/imgui_impl_glfw.cpp
    ${IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp
    ${QH_IMGUI_CORE_OBJECTS})
  target_include_directories(qh_imgui SYSTEM PUBLIC ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
  if(QH_SHARED_LIBS)
    target_link_libraries(qh_imgui PUBLIC ${STB_LIBRARY} PkgConfig::FREETYPE glfw OpenGL::GL ${CMAKE_DL_LIBS})
  else()
    target_link_libraries(qh_imgui PUBLIC ${IMGUI_LIBRARY} ${STB_LIBRARY} PkgConfig::FREETYPE glfw OpenGL::GL
                          ${CMAKE_DL_LIBS})
  endif()
  # Third-party code: no warnings, and its GL loader trips UBSan by design (a union of pointer arrays).
  target_compile_options(qh_imgui PRIVATE -w -fno-sanitize=undefined)
endif()
