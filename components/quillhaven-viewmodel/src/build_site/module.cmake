qh_component(quillhaven-viewmodel-build-site
  SOURCES src/build_site/build_site.cpp
  DEPS dovuzeruro-game-params krev-core nlohmann_json::nlohmann_json)

qh_component_test(quillhaven-viewmodel-build-site-tests
  SOURCES tests/build_site/build_site_test.cpp
  DEPS quillhaven-viewmodel-build-site)
