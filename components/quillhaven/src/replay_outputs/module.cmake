# The data export file and the automatic Discord post after a background parse.
qh_component(quillhaven-replay-outputs
  SOURCES src/replay_outputs/replay_outputs.cpp
  DEPS krev-core quillhaven-sharing quillhaven-config-db quillhaven-config-settings quillhaven-viewmodel-replay-export
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-config-tables quillhaven-error spdlog::spdlog)

qh_component_test(quillhaven-replay-outputs-tests
  SOURCES tests/replay_outputs/replay_outputs_test.cpp
  DEPS quillhaven-replay-outputs quillhaven-config-tables spdlog::spdlog)
