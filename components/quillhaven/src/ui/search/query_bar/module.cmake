# The search query bar: its state and pill operations, the pill editor and typed text, the token layout,
# strip and menus, and the widget with its keys, dropdown, history and undo.
qh_component(quillhaven-ui-search-query-bar
  SOURCES src/ui/search/query_bar/query_bar.cpp src/ui/search/query_bar/pill_editor.cpp
          src/ui/search/query_bar/widget.cpp src/ui/search/query_bar/layout.cpp
          src/ui/search/query_bar/token_strip.cpp src/ui/search/query_bar/menus.cpp
  DEPS quillhaven-viewmodel-query-bar quillhaven-config-query quillhaven-ui-search-query-tokens qh_imgui
  PRIVATE_DEPS quillhaven-app-repeated-widgets quillhaven-i18n krev-core spdlog::spdlog fmt::fmt)

qh_component_test(quillhaven-ui-search-query-bar-tests
  SOURCES tests/ui/search/query_bar/query_bar_test.cpp tests/ui/search/query_bar/pill_editor_test.cpp
          tests/ui/search/query_bar/widget_test.cpp tests/ui/search/query_bar/layout_test.cpp
          tests/ui/search/query_bar/token_strip_test.cpp tests/ui/search/query_bar/menus_test.cpp
  DEPS quillhaven-ui-search-query-bar quillhaven-i18n qh_imgui)

# The token strip and the whole bar in a real window, written as PNGs.
qh_component_test(quillhaven-ui-search-query-bar-gui-tests XVFB
  SOURCES tests/ui/search/query_bar/token_strip_gui_test.cpp tests/ui/search/query_bar/widget_gui_test.cpp
  DEPS quillhaven-ui-search-query-bar quillhaven-app-shell quillhaven-config-query qh_imgui)
