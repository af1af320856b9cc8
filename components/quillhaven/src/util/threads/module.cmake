# Shared, lock-guarded holders and named background threads.
qh_component(quillhaven-util-threads
  SOURCES src/util/threads/thread.cpp
  DEPS krev-core quillhaven-util-ui-channel
  PRIVATE_DEPS spdlog::spdlog)

qh_component_test(quillhaven-util-threads-tests
  SOURCES tests/util/threads/thread_test.cpp
  DEPS quillhaven-util-threads spdlog::spdlog)
