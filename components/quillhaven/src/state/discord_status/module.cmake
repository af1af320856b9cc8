# The process-wide table of manual Discord posts, which the posting thread writes and the rows read.
qh_component(quillhaven-state-discord-status
  SOURCES src/state/discord_status/discord_status.cpp
  DEPS quillhaven-i18n)

qh_component_test(quillhaven-state-discord-status-tests
  SOURCES tests/state/discord_status/discord_status_test.cpp
  DEPS quillhaven-state-discord-status)
