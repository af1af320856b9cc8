# The test of a cached game build's folder.
qh_component(krev-data-mgr-cached-builds
  SOURCES src/cached_builds/cached_builds.cpp
  PRIVATE_DEPS krev-data-mgr-builds)

qh_component_test(krev-data-mgr-cached-builds-tests
  SOURCES tests/cached_builds/cached_builds_test.cpp
  DEPS krev-data-mgr-cached-builds krev-core)
