# The search query bar's tokens painted: chips, text tokens and the parse error's underline.
qh_component(quillhaven-query-tokens
  SOURCES src/query_tokens/query_tokens.cpp
  DEPS qh_imgui
  PRIVATE_DEPS quillhaven-viewmodel-query-bar)

qh_component_test(quillhaven-query-tokens-tests
  SOURCES tests/query_tokens/query_tokens_test.cpp
  DEPS quillhaven-query-tokens qh_imgui)

# The tokens in a real window, written as a PNG.
qh_component_test(quillhaven-query-tokens-gui-tests XVFB
  SOURCES tests/query_tokens/query_tokens_gui_test.cpp
  DEPS quillhaven-query-tokens quillhaven-shell qh_imgui)
