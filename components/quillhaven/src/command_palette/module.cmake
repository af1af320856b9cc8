# The command palette: its entries, its three searches and its list widget.
if(NOT TARGET PkgConfig::ICU_I18N)
  pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)
endif()

qh_component(quillhaven-command-palette
  SOURCES src/command_palette/ship_list.cpp src/command_palette/palette.cpp src/command_palette/widget.cpp
  DEPS krev-core quillhaven-config-index quillhaven-config-settings
  PRIVATE_DEPS quillhaven-i18n quillhaven-viewmodel-search-queries qh_imgui PkgConfig::ICU_I18N spdlog::spdlog)

qh_component_test(quillhaven-command-palette-tests
  SOURCES tests/command_palette/palette_test.cpp
  DEPS quillhaven-command-palette quillhaven-i18n quillhaven-viewmodel-search-queries qh_imgui spdlog::spdlog)
