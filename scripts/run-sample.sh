#!/usr/bin/env bash
# Installs what is missing, builds the release preset, generates the sample installation and
# replays, and starts Quillhaven on them with a data folder of its own under build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
sample=$PWD/build/release/sample-data
export APPDATA=$PWD/build/release/sample-appdata
mkdir -p "$APPDATA"
build/release/tools/sample-data/qh-seed-settings "$APPDATA/Quillhaven/data/quillhaven.db" "$sample"
# No published constants repository knows the sample's builds: their own documents are stored as a fetch
# would store them, so the battle results are read at the right positions.
for dir in "$sample"/bin/*/; do
  build=$(basename "$dir")
  document="$sample/repos/constants/data/versions/$build.json"
  if [ -f "$document" ]; then cp "$document" "$APPDATA/Quillhaven/data/constants_$build.json"; fi
done
echo "Sample installation: $sample"
echo "Data folder: $APPDATA/Quillhaven/data"
exec build/release/components/quillhaven/quillhaven "$@"
