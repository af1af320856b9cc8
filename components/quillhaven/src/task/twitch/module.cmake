# The Twitch chat monitor: its API calls, the sightings it keeps and the observations it stores, and the
# text shown for a possible stream name.
qh_component(quillhaven-task-twitch
  SOURCES src/task/twitch/twitch_api.cpp src/task/twitch/twitch_monitor.cpp src/task/twitch/stream_names.cpp
  DEPS quillhaven-state-tab-state krev-data-mgr-http quillhaven-config-db quillhaven-config-settings
       quillhaven-viewmodel-stream-sniper krev-core
  PRIVATE_DEPS quillhaven-util-threads quillhaven-i18n nlohmann_json::nlohmann_json spdlog::spdlog)

qh_component_test(quillhaven-task-twitch-tests
  SOURCES tests/task/twitch/twitch_api_test.cpp tests/task/twitch/twitch_monitor_test.cpp
          tests/task/twitch/stream_names_test.cpp
  DEPS quillhaven-task-twitch quillhaven-i18n qh-test-python-server qh-test-paths qh-test-log quillhaven-config-db krev-core)

qh_fuzz_target(twitch_answers SOURCES fuzz/twitch_answers_fuzz.cpp DEPS quillhaven-task-twitch)
