# The command palette's list widget (state/palette holds its entries and searches).

qh_component(quillhaven-app-command-palette
  SOURCES src/app/command_palette/widget.cpp
  DEPS quillhaven-state-palette
  PRIVATE_DEPS quillhaven-i18n qh_imgui)

qh_component_test(quillhaven-app-command-palette-tests
  SOURCES tests/app/command_palette/palette_test.cpp
  DEPS quillhaven-app-command-palette quillhaven-i18n quillhaven-viewmodel-search-queries qh_imgui spdlog::spdlog)
