# The application object's remaining log events.
qh_component(quillhaven-app-log-events
  SOURCES src/app/log_events/app_log.cpp
  DEPS krev-core
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(quillhaven-app-log-events-tests
  SOURCES tests/app/log_events/app_log_test.cpp
  DEPS quillhaven-app-log-events spdlog::spdlog)
