# The application object's remaining log events.
qh_component(quillhaven-app-log
  SOURCES src/app_log/app_log.cpp
  DEPS krev-core
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(quillhaven-app-log-tests
  SOURCES tests/app_log/app_log_test.cpp
  DEPS quillhaven-app-log spdlog::spdlog)
