# The derived files of a dumped build: the game-parameter archive, the catalogues and their Zstandard copies.
qh_component(krev-data-mgr-dump-derived
  SOURCES src/dump/derived/derived.cpp
  DEPS krev-data-mgr-builds dovuzeruro-data krev-core
  PRIVATE_DEPS krev-data-mgr-cas krev-data-mgr-cas-vfs dovuzeruro-game-params PkgConfig::ZSTD fmt::fmt spdlog::spdlog)

qh_component_test(krev-data-mgr-dump-derived-tests
  SOURCES tests/dump/derived_test.cpp
  DEPS krev-data-mgr-dump-derived krev-data-mgr-cas krev-data-mgr-cas-vfs krev-data-mgr-builds dovuzeruro-game-params krev-core spdlog::spdlog)
