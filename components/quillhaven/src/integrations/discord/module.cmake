# The Discord battle post: the video and statistics messages, the posted-parties store and fixed-width column text.
qh_component(quillhaven-integrations-discord
  SOURCES src/integrations/discord/discord.cpp src/integrations/discord/posted_store.cpp
          src/integrations/discord/party_key.cpp
  DEPS quillhaven-state-discord-status quillhaven-util-threads
  PRIVATE_DEPS quillhaven-data-network quillhaven-state-task krev-core nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-integrations-discord-tests
  SOURCES tests/integrations/discord/discord_test.cpp
  DEPS quillhaven-integrations-discord)

qh_fuzz_target(posted_battles SOURCES fuzz/posted_battles_fuzz.cpp DEPS quillhaven-integrations-discord)
