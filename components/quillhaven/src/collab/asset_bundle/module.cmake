# The icons and fonts of the current build as one collaboration message for a hosted session's web peers.
qh_component(quillhaven-collab-asset-bundle
  SOURCES src/collab/asset_bundle/asset_bundle.cpp src/collab/asset_bundle/program_ports.cpp
  DEPS quillhaven-replay-session-steps minimap-renderer-canvas qh-collab-protocol
  PRIVATE_DEPS krev-core spdlog::spdlog quillhaven-replay-assets quillhaven-data-game-data)

qh_component_test(quillhaven-collab-asset-bundle-tests
  SOURCES tests/collab/asset_bundle/asset_bundle_test.cpp
  DEPS quillhaven-collab-asset-bundle qh-collab-protocol)
