# The battle export record of a parsed replay, for the clan upload.
qh_component(quillhaven-replay-export
  SOURCES src/replay_export/from_parsed_replay.cpp
  DEPS quillhaven-viewmodel-replay-export
  PRIVATE_DEPS quillhaven-replay-parser krev-battle-world-report dovuzeruro-game-params dovuzeruro-rpc krev-core)

qh_component_test(quillhaven-replay-export-tests
  SOURCES tests/replay_export/from_parsed_replay_test.cpp
  DEPS quillhaven-replay-export quillhaven-replay-parser quillhaven-results-rows quillhaven-game-data
       krev-battle-world-report)
