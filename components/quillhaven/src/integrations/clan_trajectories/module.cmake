# Clan-battle trajectories: the extraction from a replay, the payload sent to the group server and the store of what was sent.
qh_component(quillhaven-integrations-clan-trajectories
  SOURCES src/integrations/clan_trajectories/texts.cpp src/integrations/clan_trajectories/stubs.cpp
  DEPS quillhaven-replay-playback krev-replays nlohmann_json::nlohmann_json
  PRIVATE_DEPS krev-battle-world-merged krev-battle-world minimap-renderer-assets dovuzeruro-game-params
               quillhaven-config-paths krev-core spdlog::spdlog)

qh_component_test(quillhaven-integrations-clan-trajectories-tests
  SOURCES tests/integrations/clan_trajectories/texts_test.cpp
  DEPS quillhaven-integrations-clan-trajectories nlohmann_json::nlohmann_json)
