# The clan trajectory sharing: the single-battle and history uploads, with the records the user interface reads.
qh_component(quillhaven-integrations-sharing
  SOURCES src/integrations/sharing/sharing.cpp
  DEPS quillhaven-integrations-clan-upload quillhaven-replay-playback krev-replays krev-core quillhaven-util-threads
       quillhaven-util-ui-channel quillhaven-data-game-data-download nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-integrations-clan-trajectories quillhaven-i18n spdlog::spdlog)

qh_component_test(quillhaven-integrations-sharing-tests
  SOURCES tests/integrations/sharing/sharing_test.cpp
  DEPS quillhaven-integrations-sharing quillhaven-integrations-clan-trajectories quillhaven-data-game-data
       quillhaven-i18n qh-test-python-server qh-test-paths qh-test-log krev-core)
