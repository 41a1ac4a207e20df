#!/usr/bin/env python3
"""Makes the manifest test vectors at build time: a throwaway P-256 key pair,
manifests signed with scripts/sign-manifest (and broken on purpose), the
outcome each must have, a C++ header holding them, fuzzing seeds, and the
release cases among them as release_cases.json, which the signer's own test
(sign_manifest_test.py) runs the script on.

    make_vectors.py SIGN_MANIFEST OUT_DIR RUNNING_VERSION

RUNNING_VERSION is the program's own version (the project version), which
decides what counts as newer.
"""
import hashlib
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import subprocess
import sys

sign_script, out_dir, RUNNING = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
out_dir.mkdir(parents=True, exist_ok=True)
loader = importlib.machinery.SourceFileLoader("sign_manifest", str(sign_script))
spec = importlib.util.spec_from_loader("sign_manifest", loader)
signer = importlib.util.module_from_spec(spec)
loader.exec_module(signer)


def new_key(name):
    path = out_dir / name
    subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", str(path)],
                   check=True, capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-in", str(path), "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    return path, der[-64:].hex()


key, public_hex = new_key("test-signing-key.pem")
other_key, _ = new_key("other-signing-key.pem")

# Versions beside the running one: the next patch release, and the running
# one written out to four parts.
_parts = [int(p) for p in RUNNING.split(".")] + [0] * (4 - len(RUNNING.split(".")))
NEWER = f"{_parts[0]}.{_parts[1]}.{_parts[2] + 1}"
RUNNING_LONGER = ".".join(str(p) for p in _parts)
SHA = hashlib.sha256(b"installer").hexdigest()
URL = f"https://updates.example.test/zorvek/Zorvek-Setup-{NEWER}.exe"


def release(**changes):
    fields = {"product": "Zorvek", "version": NEWER, "url": URL, "sha256": SHA, "size": 1234}
    fields.update(changes)
    return json.dumps(fields, separators=(",", ":"))


def signed(payload, signing_key=key):
    return signer.sign(payload.encode("utf-8"), str(signing_key)).hex()


def envelope(payload, signature):
    return json.dumps({"payload": payload, "signature": signature})


def good(payload):
    return envelope(payload, signed(payload))


def accepted(version=NEWER, url=URL, size=1234, sha=SHA):
    return f"accept {version} {url} {size} {sha.lower()}"


vectors = []  # (name, manifest text, loopback, expected)


def add(name, manifest, expected, loopback=False):
    vectors.append((name, manifest, loopback, expected))


# Correctly signed releases: what the client answers, and what the signer must
# do with the same description: "sign", or refuse with the client's words.
# The signer checks every field, whether or not the version is newer.
release_cases = []


def add_release(name, payload, expected, loopback=False, signer=None):
    add(name, good(payload), expected, loopback)
    if signer is None:
        client_refuses = not (expected.startswith("accept ") or expected == "not newer")
        signer = expected.removeprefix("prefix ") if client_refuses else "sign"
    release_cases.append({"name": name, "release": payload, "loopback": loopback, "signer": signer})


# The script itself, end to end: a description and an installer file.
(out_dir / "installer.bin").write_bytes(b"installer")
(out_dir / "release.json").write_text(json.dumps({"product": "Zorvek", "version": NEWER, "url": URL}))
script_out = subprocess.run([sys.executable, str(sign_script), "--key", str(key), "--installer",
                             str(out_dir / "installer.bin"), str(out_dir / "release.json")],
                            check=True, capture_output=True, text=True).stdout
add("script_signed", script_out, accepted(size=len(b"installer")))

p = release()
sig = signed(p)
add_release("object_form", p, accepted())
add("array_form", json.dumps([p, sig]), accepted())
add("array_with_one_value", json.dumps([p]), "prefix manifest: expected 2 values, found 1")
add("extra_keys_ignored", json.dumps({"note": {"x": [1, 2]}, "payload": p, "signature": sig, "n": 1}), accepted())
add("duplicate_payload", '{"payload": %s, "payload": %s, "signature": "%s"}' % (json.dumps(p), json.dumps(p), sig),
    "prefix manifest: duplicate field `payload`")
add("signature_with_blanks", envelope(p, "  \n" + sig + "\r\n\t"), accepted())
add("signature_127_digits", envelope(p, sig[:127]), "manifest signature is not hex")
add("signature_126_digits", envelope(p, sig[:126]), "manifest signature is invalid")
add("signature_not_hex", envelope(p, "zz" + sig[2:]), "manifest signature is not hex")
der = signer.raw_to_der(bytes.fromhex(sig)).hex()
add("signature_in_der_form", envelope(p, der), "manifest signature is invalid")
add("tampered_payload", envelope(release(version="1.0.2"), sig), "manifest signature is invalid")
add("other_key", envelope(p, signed(p, other_key)), "manifest signature is invalid")
add("not_json", "{\"payload\": ", "prefix manifest: ")
add("not_an_object", "\"text\"", "prefix manifest: expected a JSON object or array")
add("trailing_text", envelope(p, sig) + " x", "prefix manifest: ")
add("byte_order_mark", "\ufeff" + envelope(p, sig), "prefix manifest: byte order mark")

# Escapes: the signed text is the payload as a JSON reader returns it.
escaped_inside = release(product="Zorv\\u0065k").replace("Zorv\\\\u0065k", "Zorv\\u0065k")
assert "\\u0065" in escaped_inside
add_release("payload_with_escapes", escaped_inside, accepted())
outer = good(p).replace("\\\"product\\\"", "\\u0022product\\u0022").replace("/", "\\/")
assert "\\u0022" in outer
add("envelope_with_escapes", outer, accepted())
raw_string = json.dumps(p)[1:-1]  # the escaped bytes as they stand in the manifest
add("signed_before_unescaping", envelope(p, signed(raw_string)), "manifest signature is invalid")

add_release("product_in_other_case", release(product="zorvek"), "manifest is for zorvek")
add_release("bad_version", release(version="1.0.0-beta"), "bad version 1.0.0-beta")
add_release("same_version", release(version=RUNNING), "not newer")
add_release("same_version_written_longer", release(version=RUNNING_LONGER), "not newer")
add_release("not_newer_ignores_bad_fields", release(version="0", url="ftp://x", size=0, sha256="x"), "not newer",
            signer="installer URL is not HTTPS")
add_release("plain_http_url", release(url="http://updates.example.test/x.exe"), "installer URL is not HTTPS")
add_release("scheme_in_capitals", release(url="HTTPS://updates.example.test/x.exe"), "installer URL is not HTTPS")
loop_url = f"http://127.0.0.1:8123/Zorvek-Setup-{NEWER}.exe"
add_release("loopback_url_without_loopback_mode", release(url=loop_url), "installer URL is not HTTPS")
add_release("loopback_url_in_loopback_mode", release(url=loop_url), accepted(url=loop_url), loopback=True)
add_release("size_zero", release(size=0), "installer size is out of range")
add_release("size_over_limit", release(size=536870913), "installer size is out of range")
add_release("size_at_limit", release(size=536870912), accepted(size=536870912))
add_release("size_negative", release(size=-1), "prefix release: invalid type for `size`")
add_release("size_fraction", release(size=1.5), "prefix release: invalid type for `size`")
add_release("sha256_upper_case", release(sha256=SHA.upper()), accepted())
add_release("sha256_62_digits", release(sha256=SHA[:62]), "installer hash is not a SHA-256")
add_release("sha256_66_digits", release(sha256=SHA + "ab"), "installer hash is not a SHA-256")
add_release("sha256_not_hex", release(sha256="g" + SHA[1:]), "installer hash is not a SHA-256")
# Half a surrogate pair, escaped: Python's reader takes it, the client's refuses the payload.
add_release("url_with_lone_high_surrogate", release(url=URL + "?\ud800"), "prefix release: parse error",
            signer="invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF")
add_release("url_with_lone_low_surrogate", release(url=URL + "?\udc00"), "prefix release: parse error",
            signer="invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF")
add_release("url_with_surrogate_pair", release(url=URL + "?\U0001F600"), accepted(url=URL + "?\U0001F600"))


# A client downloads at most 65,536 bytes of manifest: a long URL fills it to
# the byte, one byte more is refused before anything is read.
def url_filling_manifest(extra_bytes):
    base = len(signer.manifest_text(release(url=URL + "?"), "0" * signer.SIGNATURE_HEX_DIGITS).encode("utf-8"))
    return URL + "?" + "a" * (signer.MANIFEST_MAX_BYTES - base + extra_bytes)


add_release("manifest_of_65536_bytes", release(url=url_filling_manifest(0)), accepted(url=url_filling_manifest(0)))
release_cases.append({"name": "manifest_over_65536_bytes", "release": release(url=url_filling_manifest(1)),
                      "loopback": False, "signer": "response is larger than 65536 bytes"})
add_release("payload_not_a_release", "[1, 2]", "prefix release: ")
add_release("payload_missing_size", json.dumps({"product": "Zorvek", "version": NEWER, "url": URL, "sha256": SHA}),
            "prefix release: missing field `size`")


def c_string(text):
    out = []
    for b in text.encode("utf-8"):
        c = chr(b)
        out.append(c if 0x20 <= b < 0x7F and c not in '"\\?' else "\\%03o" % b)
    return '"' + "".join(out) + '"'


lines = ["// Generated by tests/update/make_vectors.py at build time; do not edit.",
         "#pragma once", "", "namespace zorvek::test {", "",
         "// The public half of the throwaway key that signed the vectors.",
         f"inline constexpr const char* VECTOR_PUBLIC_KEY = \"{public_hex}\";", "",
         "struct ManifestVector {", "    const char* name;", "    const char* manifest;", "    bool loopback;",
         "    // \"accept VERSION URL SIZE SHA256\", \"not newer\", an error text, or",
         "    // \"prefix \" followed by the start of an error text.",
         "    const char* expected;", "};", "",
         "inline constexpr ManifestVector MANIFEST_VECTORS[] = {"]
for name, manifest, loopback, expected in vectors:
    lines.append(f"    {{{c_string(name)}, {c_string(manifest)}, {'true' if loopback else 'false'}, {c_string(expected)}}},")
lines += ["};", "", "}  // namespace zorvek::test", ""]
(out_dir / "update_vectors.hpp").write_text("\n".join(lines))
(out_dir / "release_cases.json").write_text(json.dumps(release_cases, indent=1))

# Seeds for the fuzz targets: every manifest, and every payload on its own.
seeds = out_dir / "seeds"
for kind in ("envelope", "release", "version", "hex"):
    (seeds / kind).mkdir(parents=True, exist_ok=True)
for name, manifest, _, _ in vectors:
    (seeds / "envelope" / name).write_text(manifest)
    try:
        (seeds / "release" / name).write_text(json.loads(manifest)["payload"])
    except (ValueError, KeyError, TypeError):
        pass
for i, version in enumerate(["1.0.0", "1.0.10", "+1.+2.3.4", "1..2", "1.0.0.0.1", "18446744073709551615"]):
    (seeds / "version" / str(i)).write_text(version)
for i, text in enumerate([sig, SHA.upper(), "0g", " " + SHA + "\n"]):
    (seeds / "hex" / str(i)).write_text(text)
