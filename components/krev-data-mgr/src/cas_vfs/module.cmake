# A dumped build and its read-only file tree over the content store.
qh_component(krev-data-mgr-cas-vfs
  SOURCES src/cas_vfs/cas_vfs.cpp
  DEPS krev-data-mgr-builds krev-data-mgr-cas dovuzeruro-data krev-core)

qh_component_test(krev-data-mgr-cas-vfs-tests
  SOURCES tests/cas_vfs/cas_vfs_test.cpp
  DEPS krev-data-mgr-cas-vfs krev-data-mgr-cas krev-data-mgr-builds krev-core)

# The tree of a build's files from its metadata.toml.
qh_fuzz_target(cas_tree SOURCES fuzz/cas_tree_fuzz.cpp
  DEPS krev-data-mgr-cas-vfs krev-data-mgr-cas krev-data-mgr-builds dovuzeruro-data)
