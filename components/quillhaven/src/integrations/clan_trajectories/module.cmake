# Clan-battle trajectories: the extraction from a replay, the payload sent to the group server and the store of what was sent.
qh_component(quillhaven-integrations-clan-trajectories
  SOURCES src/integrations/clan_trajectories/texts.cpp src/integrations/clan_trajectories/extract.cpp
          src/integrations/clan_trajectories/payload.cpp
  DEPS quillhaven-integrations-clan-trajectories-store quillhaven-replay-playback krev-replays krev-battle-world
       dovuzeruro-game-params quillhaven-i18n nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-battle-world-merged minimap-renderer-assets krev-core)

# The sent-trajectories store alone, so that its reader can be fuzzed without the battle world.
qh_component(quillhaven-integrations-clan-trajectories-store
  SOURCES src/integrations/clan_trajectories/store.cpp
  PRIVATE_DEPS quillhaven-config-paths krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-clan-trajectories-tests
  SOURCES tests/integrations/clan_trajectories/texts_test.cpp tests/integrations/clan_trajectories/extract_test.cpp
          tests/integrations/clan_trajectories/payload_test.cpp tests/integrations/clan_trajectories/store_test.cpp
  DEPS quillhaven-integrations-clan-trajectories quillhaven-data-game-data krev-battle-world-test-support
       krev-battle-world-merged quillhaven-i18n qh-test-paths qh-test-log krev-core nlohmann_json::nlohmann_json)

# Fuzz target (cmake/QhFuzz.cmake): the sent-trajectories store's reader.
qh_fuzz_target(clan_trajectoires_store SOURCES fuzz/clan_trajectoires_store_fuzz.cpp
  DEPS quillhaven-integrations-clan-trajectories-store)
