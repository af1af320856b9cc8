# The battle export record of a parsed replay, for the clan upload.
qh_component(quillhaven-integrations-clan-export
  SOURCES src/integrations/clan_export/from_parsed_replay.cpp
  DEPS quillhaven-viewmodel-replay-export
  PRIVATE_DEPS quillhaven-task-replay-parser krev-battle-world-report dovuzeruro-game-params dovuzeruro-rpc krev-core)

qh_component_test(quillhaven-integrations-clan-export-tests
  SOURCES tests/integrations/clan_export/from_parsed_replay_test.cpp
  DEPS quillhaven-integrations-clan-export quillhaven-task-replay-parser quillhaven-ui-inspector-results-rows quillhaven-data-game-data
       krev-battle-world-report)
