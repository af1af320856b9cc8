#!/usr/bin/env python3
"""Signed version-file fields made by an independent signer (python3-cryptography), with the crafted
signatures a lenient Ed25519 verifier would take: S + L, a small-order R, a small-order key.

    signature_vectors.py OUT.json
"""
import hashlib
import json
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

L = 2**252 + 27742317777372353535851937790883648493
IDENTITY = bytes([1]) + bytes(31)

def statement(version, zip_name, sha256):
    return ("Quillhaven-QRV maj v1\nversion=%s\nzip=%s\nsha256=%s\n"
            % (version, zip_name, sha256.strip().lower())).encode()

key = Ed25519PrivateKey.generate()
seed = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                         serialization.NoEncryption())
public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)

version, zip_name = " 1.0.7", "Quillhaven-1.0.7.zip"
sha = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789 "
message = statement(version, zip_name, sha)
good = key.sign(message)

# S + L: the same point equation, S not reduced.
s = int.from_bytes(good[32:], "little")
s_plus_l = good[:32] + (s + L).to_bytes(32, "little")

# R the identity: S = k a makes [S]B = R + [k]A hold.
h = hashlib.sha512(seed).digest()
a = int.from_bytes(h[:32], "little")
a &= (1 << 254) - 8
a |= 1 << 254
k = int.from_bytes(hashlib.sha512(IDENTITY + public + message).digest(), "little") % L
small_r = IDENTITY + ((k * a) % L).to_bytes(32, "little")

# Key and R the identity, S = 0: every statement "verifies" under a lenient check.
small_key_sig = IDENTITY + bytes(32)

other = Ed25519PrivateKey.generate().sign(message)

json.dump({
    "key": public.hex(),
    "version": version,
    "zip": zip_name,
    "sha256": sha,
    "good": good.hex(),
    "s_plus_l": s_plus_l.hex(),
    "small_r": small_r.hex(),
    "small_key": IDENTITY.hex(),
    "small_key_sig": small_key_sig.hex(),
    "other_key_sig": other.hex(),
}, open(sys.argv[1], "w"))
