#!/usr/bin/env python3
"""scripts/sign-manifest signs what clients accept and refuses what they
refuse, over the release cases of the manifest vectors (make_vectors.py), so
the signer's checks and the client's cannot drift apart.

    sign_manifest_test.py SIGN_MANIFEST VECTORS_DIR
"""
import json
import pathlib
import subprocess
import sys
import tempfile

FIELDS = ("product", "version", "url", "sha256", "size")

sign_script, vectors_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
cases = json.loads((vectors_dir / "release_cases.json").read_text())
key = vectors_dir / "test-signing-key.pem"
failures = []


def run_signer(description, *options):
    """The script's exit status, its standard error and the manifest it wrote."""
    with tempfile.TemporaryDirectory() as tmp:
        release_file, out_file = pathlib.Path(tmp, "release.json"), pathlib.Path(tmp, "update.json")
        release_file.write_text(description, encoding="utf-8")
        run = subprocess.run([sys.executable, str(sign_script), "--key", str(key), *options, str(release_file),
                              "-o", str(out_file)], capture_output=True, text=True)
        return run.returncode, run.stderr, out_file.read_text(encoding="utf-8") if out_file.exists() else None


for case in cases:
    status, stderr, manifest = run_signer(case["release"], *(["--loopback"] if case["loopback"] else []))
    if case["signer"] == "sign":
        if status != 0 or manifest is None:
            failures.append(f"{case['name']}: not signed (status {status}): {stderr.strip()}")
            continue
        signed = json.loads(json.loads(manifest)["payload"])
        described = json.loads(case["release"])
        if not isinstance(described, dict):
            described = dict(zip(FIELDS, described))
        if signed != {k: described[k] for k in FIELDS}:
            failures.append(f"{case['name']}: signed {signed}, described {described}")
        size = len(manifest.encode("utf-8"))
        if size > 65536 or (case["name"] == "manifest_of_65536_bytes" and size != 65536):
            failures.append(f"{case['name']}: the manifest written is {size} bytes")
    elif status == 0 or manifest is not None:
        failures.append(f"{case['name']}: signed although clients answer \"{case['signer']}\"")
    elif not stderr.startswith("sign-manifest: not signed") or case["signer"] not in stderr:
        failures.append(f"{case['name']}: the refusal does not say \"{case['signer']}\": {stderr.strip()}")

# Every problem of one release is named at once, in the client's words.
status, stderr, manifest = run_signer(json.dumps(
    {"product": "Zorvek", "version": "v1.0.1-beta", "url": "https://h/x.exe", "sha256": "zz", "size": 1.5}))
for text in ("bad version v1.0.1-beta", "release: invalid type for `size`"):
    if status == 0 or manifest is not None or text not in stderr:
        failures.append(f"several problems: \"{text}\" not named (status {status}): {stderr.strip()}")
status, stderr, manifest = run_signer(json.dumps(
    {"product": "Zorvek", "version": "v1.0.1-beta", "url": "https://h/x.exe", "sha256": "zz", "size": 0}))
for text in ("bad version v1.0.1-beta", "installer size is out of range", "installer hash is not a SHA-256"):
    if status == 0 or manifest is not None or text not in stderr:
        failures.append(f"several problems: \"{text}\" not named (status {status}): {stderr.strip()}")

# A description that names a field twice is ambiguous: refused, not signed with either value.
status, stderr, manifest = run_signer('{"product": "Zorvek", "version": "1.0.1", "version": "1.0.2", '
                                      '"url": "https://h/x.exe", "sha256": "%s", "size": 1}' % ("ab" * 32))
if status == 0 or manifest is not None or "duplicate field `version`" not in stderr:
    failures.append(f"duplicate field: not refused (status {status}): {stderr.strip()}")

for failure in failures:
    print(failure)
print(f"{len(cases)} release cases, {len(failures)} failures")
sys.exit(1 if failures else 0)
