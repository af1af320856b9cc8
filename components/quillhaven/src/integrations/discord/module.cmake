# The posted-parties store, the party key and the stats message's text: apart from the network and the video,
# so that the store's fuzz target and the table's benchmark link only these.
qh_component(quillhaven-integrations-discord-core
  SOURCES src/integrations/discord/posted_store.cpp src/integrations/discord/party_key.cpp
          src/integrations/discord/columns.cpp src/integrations/discord/stats_text.cpp
          src/integrations/discord/video_folder.cpp
  DEPS nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-viewmodel-formatting quillhaven-config-paths krev-core fmt::fmt spdlog::spdlog)

# The Discord battle post: the video and statistics messages sent to the webhook, and the manual post.
qh_component(quillhaven-integrations-discord
  SOURCES src/integrations/discord/discord.cpp
  DEPS quillhaven-integrations-discord-core quillhaven-state-discord-status quillhaven-data-game-data
       quillhaven-replay-video-export quillhaven-i18n nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-data-network quillhaven-state-task quillhaven-state-render-options quillhaven-db-stored-forms
               quillhaven-task-twitch quillhaven-util-error quillhaven-util-threads quillhaven-viewmodel-formatting
               quillhaven-config-paths krev-replays krev-data-mgr-http krev-core spdlog::spdlog)

qh_component_test(quillhaven-integrations-discord-tests
  SOURCES tests/integrations/discord/discord_test.cpp tests/integrations/discord/posted_store_test.cpp
          tests/integrations/discord/columns_test.cpp
  DEPS quillhaven-integrations-discord quillhaven-i18n qh-test-python-server qh-test-log krev-core krev-data-mgr-http
       nlohmann_json::nlohmann_json)

qh_fuzz_target(posted_battles SOURCES fuzz/posted_battles_fuzz.cpp DEPS quillhaven-integrations-discord-core)
