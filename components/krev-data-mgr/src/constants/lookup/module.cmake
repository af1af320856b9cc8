# The lookup of one build's constants document: the manifest's choice, then the listed builds.
qh_component(krev-data-mgr-constants-lookup
  SOURCES src/constants/lookup/lookup.cpp
  DEPS krev-data-mgr-constants-repo krev-core
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-constants-lookup-tests
  SOURCES tests/constants/lookup/lookup_test.cpp
  DEPS krev-data-mgr-constants-lookup krev-data-mgr-constants-repo qh-test-log krev-core)
