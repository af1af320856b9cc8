# The icons and fonts of the current build as one collaboration message for a hosted session's web peers.
qh_component(quillhaven-asset-bundle
  SOURCES src/asset_bundle/asset_bundle.cpp
  DEPS quillhaven-session-steps minimap-renderer-canvas
  PRIVATE_DEPS krev-core spdlog::spdlog)

qh_component_test(quillhaven-asset-bundle-tests
  SOURCES tests/asset_bundle/asset_bundle_test.cpp
  DEPS quillhaven-asset-bundle ZLIB::ZLIB)
