# The clan-history upload job, with the record the user interface reads.
qh_component(quillhaven-integrations-sharing
  SOURCES src/integrations/sharing/sharing.cpp
  DEPS quillhaven-util-threads quillhaven-data-game-data-download
  PRIVATE_DEPS quillhaven-data-network quillhaven-state-task krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-sharing-tests
  SOURCES tests/integrations/sharing/sharing_test.cpp
  DEPS quillhaven-integrations-sharing)
