# The command palette's state, its entries and its three searches, and the ship catalogue of a build; its list
# widget is the app's.
if(NOT TARGET PkgConfig::ICU_I18N)
  pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)
endif()

qh_component(quillhaven-state-palette
  SOURCES src/state/palette/ship_list.cpp src/state/palette/ship_catalog.cpp src/state/palette/palette.cpp
  DEPS krev-core quillhaven-config-index quillhaven-config-settings
  PRIVATE_DEPS dovuzeruro-game-params quillhaven-i18n quillhaven-viewmodel-search-queries PkgConfig::ICU_I18N spdlog::spdlog)

qh_component_test(quillhaven-state-palette-tests
  SOURCES tests/state/palette/ship_catalog_test.cpp
  DEPS quillhaven-state-palette dovuzeruro-game-params)
