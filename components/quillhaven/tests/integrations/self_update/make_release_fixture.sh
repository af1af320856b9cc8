#!/bin/sh
# Makes a signed release archive with the openssl CLI and Python's zipfile:
#   make_release_fixture.sh DIR VERSION ZIP_NAME MEMBER...
# writes DIR/ZIP_NAME (each MEMBER holding "PROGRAM <member>" repeated), DIR/version-quillhaven.json (its signed description) and DIR/key.hex.
set -eu
dir=$1 version=$2 name=$3
shift 3
cd "$dir"
[ -f key.pem ] || openssl genpkey -algorithm ed25519 -out key.pem 2>/dev/null
python3 - "$name" "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for member in sys.argv[2:]:
        z.writestr(member, ("PROGRAM " + member + " ").encode() * 2000)
PY
sha=$(openssl dgst -sha256 -r "$name" | cut -d' ' -f1)
printf 'quillhaven-update-v1\nversion:%s\nzip:%s\nsha256:%s\n' "$version" "$name" "$sha" > signed.txt
openssl pkeyutl -sign -rawin -inkey key.pem -in signed.txt -out signature.bin
openssl pkey -in key.pem -pubout -outform DER -out public.der
python3 - "$version" "$name" "$sha" <<'PY'
import json, sys
sig = open("signature.bin", "rb").read().hex()
open("key.hex", "w").write(open("public.der", "rb").read()[-32:].hex())
json.dump({"version": sys.argv[1], "zip": sys.argv[2], "sha256": sys.argv[3], "signature": sig,
           "notes": ""}, open("version-quillhaven.json", "w"))
PY
