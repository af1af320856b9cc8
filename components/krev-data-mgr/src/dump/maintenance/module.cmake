# The cache lock and the start-up gate: how writers of the game-data cache and its sweep stay apart.
qh_component(krev-data-mgr-cache-lock
  SOURCES src/dump/maintenance/cache_lock.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt)

qh_component_test(krev-data-mgr-cache-lock-tests
  SOURCES tests/dump/maintenance/cache_lock_test.cpp
  DEPS krev-data-mgr-cache-lock krev-core)
