# The builds index and per-build metadata records, read from their TOML files.
qh_component(krev-data-mgr-builds
  SOURCES src/builds/builds.cpp
  DEPS krev-core
  PRIVATE_DEPS PkgConfig::TOMLPP fmt::fmt)

qh_component_test(krev-data-mgr-builds-tests
  SOURCES tests/builds/builds_test.cpp
  DEPS krev-data-mgr-builds krev-core fmt::fmt)

qh_fuzz_target(builds_toml SOURCES fuzz/builds_toml_fuzz.cpp DEPS krev-data-mgr-builds)
qh_fuzz_target(metadata_toml SOURCES fuzz/metadata_toml_fuzz.cpp DEPS krev-data-mgr-builds)
