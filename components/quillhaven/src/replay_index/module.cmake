# The replay index rows of one parsed replay and their writing.
qh_component(quillhaven-replay-index
  SOURCES src/replay_index/replay_index.cpp src/replay_index/index_writes.cpp
  DEPS krev-core quillhaven-config-db quillhaven-config-index quillhaven-config-tables
       quillhaven-viewmodel-index-record
  PRIVATE_DEPS quillhaven-config-query quillhaven-viewmodel-stream-sniper krev-replay-insights-expected-values
               krev-replays dovuzeruro-rpc spdlog::spdlog)

qh_component_test(quillhaven-replay-index-tests
  SOURCES tests/replay_index/replay_index_test.cpp
  DEPS quillhaven-replay-index krev-replay-insights-expected-values krev-replays dovuzeruro-rpc spdlog::spdlog)
