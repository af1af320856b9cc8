qh_component(quillhaven-viewmodel-build-site
  SOURCES src/build_site/build_site.cpp
  DEPS dovuzeruro-game-params krev-core
  PRIVATE_DEPS quillhaven-config-settings)

qh_component_test(quillhaven-viewmodel-build-site-tests
  SOURCES tests/build_site/build_site_test.cpp
  DEPS quillhaven-viewmodel-build-site nlohmann_json::nlohmann_json)
