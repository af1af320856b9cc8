qh_component(minimap-renderer-assets
  SOURCES src/assets/image.cpp src/assets/map.cpp src/assets/icons.cpp
  DEPS dovuzeruro-data
  PRIVATE_DEPS dovuzeruro-game-params krev-core PNG::PNG PkgConfig::PUGIXML PkgConfig::RSVG PkgConfig::CAIRO
               spdlog::spdlog fmt::fmt)

qh_component_test(minimap-renderer-assets-tests
  SOURCES tests/assets/map_test.cpp tests/assets/icons_test.cpp
  DEPS minimap-renderer-assets dovuzeruro-data ZLIB::ZLIB)
if(TARGET minimap-renderer-assets-tests)
  target_compile_definitions(minimap-renderer-assets-tests PRIVATE
    LANCZOS_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/tests/assets/lanczos_ref.py")
endif()

qh_fuzz_target(space_settings SOURCES fuzz/space_settings_fuzz.cpp DEPS minimap-renderer-assets
  SEEDS unpacked/spaces/*/space.settings)
qh_fuzz_target(game_image SOURCES fuzz/game_image_fuzz.cpp DEPS minimap-renderer-assets
  SEEDS unpacked/spaces/*/*.png unpacked/gui/consumables/*.png)
qh_fuzz_target(svg_icon SOURCES fuzz/svg_icon_fuzz.cpp DEPS minimap-renderer-assets
  SEEDS unpacked/gui/fla/minimap/ship_icons/*.svg)
