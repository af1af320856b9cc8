# The clan-history upload and manual Discord post jobs, with the records the user interface reads.
qh_component(quillhaven-integrations-sharing
  SOURCES src/integrations/sharing/sharing.cpp src/integrations/sharing/party_key.cpp
  DEPS quillhaven-state-discord-status quillhaven-util-threads quillhaven-data-game-data-download
  PRIVATE_DEPS quillhaven-data-network quillhaven-state-task krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-sharing-tests
  SOURCES tests/integrations/sharing/sharing_test.cpp
  DEPS quillhaven-integrations-sharing)

qh_fuzz_target(posted_battles SOURCES fuzz/posted_battles_fuzz.cpp DEPS quillhaven-integrations-sharing)
