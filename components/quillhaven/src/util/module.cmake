# Shared, lock-guarded holders and named background threads.
qh_component(quillhaven-util
  SOURCES src/util/thread.cpp
  DEPS krev-core quillhaven-ui-channel
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(quillhaven-util-tests
  SOURCES tests/util/thread_test.cpp
  DEPS quillhaven-util spdlog::spdlog)
