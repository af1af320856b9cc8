# The posted-parties store and the party key, apart so that its fuzz target links only what it reads with.
qh_component(quillhaven-integrations-discord-store
  SOURCES src/integrations/discord/posted_store.cpp src/integrations/discord/party_key.cpp
  PRIVATE_DEPS quillhaven-config-paths krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

# The Discord battle post: the video and statistics messages and fixed-width column text.
qh_component(quillhaven-integrations-discord
  SOURCES src/integrations/discord/discord.cpp src/integrations/discord/columns.cpp
          src/integrations/discord/stats_text.cpp
  DEPS quillhaven-integrations-discord-store quillhaven-state-discord-status quillhaven-data-game-data
       quillhaven-replay-video-export nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-data-network quillhaven-state-task quillhaven-state-render-options quillhaven-db-stored-forms
               quillhaven-task-twitch quillhaven-util-error quillhaven-util-threads quillhaven-viewmodel-formatting
               quillhaven-config-paths krev-replays krev-data-mgr-http krev-core spdlog::spdlog)

qh_component_test(quillhaven-integrations-discord-tests
  SOURCES tests/integrations/discord/discord_test.cpp tests/integrations/discord/posted_store_test.cpp
          tests/integrations/discord/columns_test.cpp
  DEPS quillhaven-integrations-discord qh-test-python-server qh-test-log krev-core krev-data-mgr-http nlohmann_json::nlohmann_json)

qh_fuzz_target(posted_battles SOURCES fuzz/posted_battles_fuzz.cpp DEPS quillhaven-integrations-discord-store)
