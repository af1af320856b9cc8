# The search query bar's tokens painted: chips, text tokens and the parse error's underline.
qh_component(quillhaven-ui-search-query-tokens
  SOURCES src/ui/search/query_tokens/query_tokens.cpp
  DEPS qh_imgui
  PRIVATE_DEPS quillhaven-viewmodel-query-bar)

qh_component_test(quillhaven-ui-search-query-tokens-tests
  SOURCES tests/ui/search/query_tokens/query_tokens_test.cpp
  DEPS quillhaven-ui-search-query-tokens qh_imgui)

# The tokens in a real window, written as a PNG.
qh_component_test(quillhaven-ui-search-query-tokens-gui-tests XVFB
  SOURCES tests/ui/search/query_tokens/query_tokens_gui_test.cpp
  DEPS quillhaven-ui-search-query-tokens quillhaven-app-shell qh_imgui)
