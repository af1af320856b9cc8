# Loading ships into armor panes and taking up every pane job's result: the build's ship assets, the
# per-ship load, the level-of-detail and upgrade rebuilds and the camouflage worker.
qh_component(quillhaven-armor-common-ship-loading
  SOURCES src/armor_common/ship_loading/ship_loading.cpp src/armor_common/ship_loading/camo.cpp
          src/armor_common/ship_loading/hull_parts.cpp
  DEPS quillhaven-armor-common-armor-viewer-state
  PRIVATE_DEPS quillhaven-util-threads dovuzeruro-export dovuzeruro-data spdlog::spdlog)

qh_component_test(quillhaven-armor-common-ship-loading-tests
  SOURCES tests/armor_common/ship_loading/ship_loading_test.cpp tests/armor_common/ship_loading/hull_parts_test.cpp
          tests/armor_common/ship_loading/camo_test.cpp
  DEPS quillhaven-armor-common-ship-loading quillhaven-util-threads dovuzeruro-export dovuzeruro-data
       dovuzeruro-game-params spdlog::spdlog)
