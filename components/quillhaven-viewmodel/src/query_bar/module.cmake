qh_component(quillhaven-viewmodel-query-bar
  SOURCES src/query_bar/labels.cpp src/query_bar/tokens.cpp src/query_bar/select.cpp src/query_bar/seed.cpp
          src/query_bar/suggest.cpp src/query_bar/ship_names.cpp
  DEPS quillhaven-config-query
  PRIVATE_DEPS quillhaven-viewmodel-formatting quillhaven-i18n krev-core dovuzeruro-game-params fmt::fmt PkgConfig::ICU_UC)

qh_component_test(quillhaven-viewmodel-query-bar-tests
  SOURCES tests/query_bar/tokens_test.cpp tests/query_bar/edit_test.cpp tests/query_bar/suggest_test.cpp
  DEPS quillhaven-viewmodel-query-bar quillhaven-config-query quillhaven-i18n dovuzeruro-game-params)
