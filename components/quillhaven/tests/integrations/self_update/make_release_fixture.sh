#!/bin/sh
# Makes a signed release archive with the openssl CLI and Python's zipfile:
#   make_release_fixture.sh DIR VERSION ZIP_NAME MEMBER...
# writes DIR/ZIP_NAME (each MEMBER holding "PROGRAM <member>" repeated), DIR/version-quillhaven.json (its signed description) and DIR/key.hex.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1 version=$2 name=$3
shift 3
cd "$dir"
python3 - "$name" "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for member in sys.argv[2:]:
        z.writestr(member, ("PROGRAM " + member + " ").encode() * 2000)
PY
sh "$here/sign_fixture.sh" "$version" "$name" "$name" "" version-quillhaven.json
