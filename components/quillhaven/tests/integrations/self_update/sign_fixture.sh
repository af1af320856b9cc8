#!/bin/sh
# Signs an update archive in the current folder as the release tooling does, with the openssl CLI and Python:
#   sign_fixture.sh VERSION ZIP_NAME ARCHIVE NOTES JSON
# signs VERSION, ZIP_NAME and ARCHIVE's SHA-256 with key.pem (made when missing) and writes the signed
# description to JSON and the raw public key to key.hex.
set -eu
version=$1 name=$2 archive=$3 notes=$4 json=$5
[ -f key.pem ] || openssl genpkey -algorithm ed25519 -out key.pem 2>/dev/null
sha=$(openssl dgst -sha256 -r "$archive" | cut -d' ' -f1)
printf 'Quillhaven-QRV maj v1\nversion=%s\nzip=%s\nsha256=%s\n' "$version" "$name" "$sha" > signed.txt
openssl pkeyutl -sign -rawin -inkey key.pem -in signed.txt -out signature.bin
openssl pkey -in key.pem -pubout -outform DER -out public.der
python3 - "$version" "$name" "$sha" "$notes" "$json" <<'PY'
import json, sys
sig = open("signature.bin", "rb").read().hex()
open("key.hex", "w").write(open("public.der", "rb").read()[-32:].hex())
json.dump({"version": sys.argv[1], "zip": sys.argv[2], "sha256": sys.argv[3], "signature": sig,
           "notes": sys.argv[4]}, open(sys.argv[5], "w"))
PY
