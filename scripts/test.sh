#!/usr/bin/env bash
# Installs what is missing (Debian packages, the glTF validator of the GLB tests), builds the debug
# preset (sanitizers on) and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
scripts/install-gltf-validator.sh
jobs=$(nproc)
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
