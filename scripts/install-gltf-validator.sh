#!/usr/bin/env bash
# Installs the glTF validator that the GLB tests run (the npm package pinned in
# tools/test-support/gltf-validator/package-lock.json) into build/tools/gltf-validator, and Debian's nodejs
# and npm when npm is missing. Nothing is installed globally. Idempotent: returns at once when the pinned
# version is already there. Without network the tests that need it report themselves skipped.
# Usage: scripts/install-gltf-validator.sh [folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=tools/test-support/gltf-validator
target=${1:-build/tools/gltf-validator}

if [ -f "$target/package-lock.json" ] && [ -f "$target/node_modules/gltf-validator/package.json" ] &&
  cmp -s "$source_dir/package-lock.json" "$target/package-lock.json"; then
  exit 0
fi

if ! command -v npm >/dev/null; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi

mkdir -p "$target"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
if ! npm ci --prefix "$target" --no-audit --no-fund --ignore-scripts --loglevel=error; then
  # The lock file is copied only with a finished install, so the next run tries again.
  rm -f "$target/package-lock.json"
  echo "warning: the glTF validator could not be installed; the tests that need it will be skipped" >&2
fi
