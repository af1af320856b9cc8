# The cache lock and the start-up gate: how writers of the game-data cache and its sweep stay apart.
qh_component(krev-data-mgr-cache-lock
  SOURCES src/dump/maintenance/cache_lock.cpp
  DEPS krev-core
  PRIVATE_DEPS fmt::fmt)

qh_component_test(krev-data-mgr-cache-lock-tests
  SOURCES tests/dump/maintenance/cache_lock_test.cpp
  DEPS krev-data-mgr-cache-lock krev-core)

# Upkeep of the cache folder: older layouts migrated, the orphan sweep, old builds deleted, its statistics.
qh_component(krev-data-mgr-dump-maintenance
  SOURCES src/dump/maintenance/maintenance.cpp
  DEPS krev-data-mgr-builds krev-core
  PRIVATE_DEPS krev-data-mgr-cache-lock krev-data-mgr-cas krev-data-mgr-dump-derived fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-dump-maintenance-tests
  SOURCES tests/dump/maintenance/maintenance_test.cpp
  DEPS krev-data-mgr-dump-maintenance krev-data-mgr-cache-lock krev-data-mgr-cas krev-data-mgr-builds krev-core
       spdlog::spdlog)
