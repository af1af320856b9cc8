#!/bin/sh
# Makes a signed update the way the release tooling does, with the openssl CLI and Python's zipfile:
#   make_update_fixture.sh DIR VERSION SIGNED_ZIP_NAME MEMBER
# writes DIR/archive.zip (MEMBER inside), DIR/manifest.json and DIR/key.hex (the raw public key).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1 version=$2 name=$3 member=$4
cd "$dir"
python3 - "$member" <<'PY'
import sys, zipfile
with zipfile.ZipFile("archive.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("notes.txt", b"release notes")
    z.writestr(sys.argv[1], b"NEW PROGRAM " * 1000)
PY
sh "$here/sign_fixture.sh" "$version" "$name" archive.zip Corrections manifest.json
