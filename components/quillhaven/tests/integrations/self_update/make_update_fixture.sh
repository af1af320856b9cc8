#!/bin/sh
# Makes a signed update the way the release tooling does, with the openssl CLI and Python's zipfile:
#   make_update_fixture.sh DIR VERSION SIGNED_ZIP_NAME MEMBER
# writes DIR/archive.zip (MEMBER inside), DIR/manifest.json and DIR/key.hex (the raw public key).
set -eu
dir=$1 version=$2 name=$3 member=$4
cd "$dir"
[ -f key.pem ] || openssl genpkey -algorithm ed25519 -out key.pem 2>/dev/null
python3 - "$member" <<'PY'
import sys, zipfile
with zipfile.ZipFile("archive.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("notes.txt", b"release notes")
    z.writestr(sys.argv[1], b"NEW PROGRAM " * 1000)
PY
sha=$(openssl dgst -sha256 -r archive.zip | cut -d' ' -f1)
printf 'quillhaven-update-v1\nversion:%s\nzip:%s\nsha256:%s\n' "$version" "$name" "$sha" > signed.txt
openssl pkeyutl -sign -rawin -inkey key.pem -in signed.txt -out signature.bin
openssl pkey -in key.pem -pubout -outform DER -out public.der
python3 - "$version" "$name" "$sha" <<'PY'
import json, sys
sig = open("signature.bin", "rb").read().hex()
open("key.hex", "w").write(open("public.der", "rb").read()[-32:].hex())
json.dump({"version": sys.argv[1], "zip": sys.argv[2], "sha256": sys.argv[3], "signature": sig,
           "notes": "Corrections"}, open("manifest.json", "w"))
PY
