# The data export file and the automatic Discord post after a background parse.
qh_component(quillhaven-integrations-replay-outputs
  SOURCES src/integrations/replay_outputs/replay_outputs.cpp
  DEPS krev-core quillhaven-integrations-discord quillhaven-config-db quillhaven-config-settings quillhaven-viewmodel-replay-export
       nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-config-tables quillhaven-util-error spdlog::spdlog)

qh_component_test(quillhaven-integrations-replay-outputs-tests
  SOURCES tests/integrations/replay_outputs/replay_outputs_test.cpp
  DEPS quillhaven-integrations-replay-outputs quillhaven-config-tables spdlog::spdlog)
