"""The release's signing, proved with throwaway keys: scripts/release.sh packs the built modules
again, once with a throwaway code-signing certificate and OpenPGP key, once with a wrong password,
once with no keys.

CTest runs Keys.test_made as the fixture "signing_keys" (a temporary folder outside the repository
and the build folders) and Keys.test_forgotten as its cleanup; SignedRelease.test_is_signed_and_says_so
is the fixture "signed_release" that the other SignedRelease tests read.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from release_support import (DIST, NAME, SETUP, SOURCE, VST3_WINDOWS, WORK, ZIP, Wine, changed_copy, pe_signed, run)

KEYS_LOCATION = WORK / "signing-keys-location"
SIGNED = WORK / "signed-release"
UNSIGNED = WORK / "unsigned-release"
KEY_VARIABLES = ("VORN_SIGN_PKCS12", "VORN_SIGN_PASSWORD_FILE", "VORN_GPG_KEY", "VORN_GPG_PASSPHRASE_FILE")


def keys():
    if not KEYS_LOCATION.is_file():
        raise unittest.SkipTest("no throwaway keys (Keys.test_made makes them)")
    return Path(KEYS_LOCATION.read_text().strip())


def key_environment(folder, password=None):
    return {"VORN_SIGN_PKCS12": str(folder / "signing.p12"), "VORN_SIGN_PASSWORD_FILE": str(password or folder / "password"),
            "GNUPGHOME": str(folder / "gnupg"), "VORN_GPG_KEY": (folder / "fingerprint").read_text().strip(),
            "VORN_GPG_PASSPHRASE_FILE": str(folder / "passphrase")}


def needs_built_modules():
    if not ((SOURCE / "build" / "CPackConfig.cmake").is_file() and (SOURCE / "build-windows" / "CPackConfig.cmake").is_file()):
        raise unittest.SkipTest("no release builds in build/ and build-windows/ to pack again (scripts/release.sh makes them)")


def repackage(into, log_name, **changes):
    """scripts/release.sh --repackage into a folder, with the environment changed (a value of None
    removes the variable); gives its exit code and its output, which is kept in $WORK too."""
    environment = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    result = subprocess.run([str(SOURCE / "scripts" / "release.sh"), "--repackage", "--output", str(into)], env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    (WORK / log_name).write_text(result.stdout)
    print("scripts/release.sh --repackage --output %s: exit code %d (output in %s)" % (into, result.returncode, WORK / log_name))
    return result.returncode, result.stdout


def authenticode_verifies(path):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys() / "ca.pem"), "-in", str(path)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def windows_module_of(release, into):
    shutil.rmtree(into, ignore_errors=True)
    with zipfile.ZipFile(release / ZIP) as archive:
        archive.extractall(into)
    return into / VST3_WINDOWS


class Keys(unittest.TestCase):
    def test_made(self):
        folder = Path(tempfile.mkdtemp(prefix="vorn-throwaway-keys."))
        WORK.mkdir(parents=True, exist_ok=True)
        KEYS_LOCATION.write_text(str(folder))
        quiet = dict(cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                        "-subj", "/CN=VORN throwaway test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
        subprocess.run(["openssl", "req", "-newkey", "rsa:3072", "-nodes", "-keyout", "signing.key", "-out", "signing.csr",
                        "-subj", "/CN=VORN Audio Lab (throwaway test certificate)/O=VORN Audio Lab"], **quiet)
        (folder / "signing.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
        subprocess.run(["openssl", "x509", "-req", "-in", "signing.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
                        "-extfile", "signing.ext", "-out", "signing.pem"], **quiet)
        (folder / "password").write_text(os.urandom(24).hex() + "\n")
        subprocess.run(["openssl", "pkcs12", "-export", "-in", "signing.pem", "-inkey", "signing.key", "-certfile", "ca.pem",
                        "-passout", "file:password", "-out", "signing.p12"], **quiet)
        for name in ("ca.key", "signing.key", "signing.csr"):
            (folder / name).unlink()

        (folder / "gnupg").mkdir(mode=0o700)
        (folder / "passphrase").write_text(os.urandom(24).hex() + "\n")
        gpg = ["gpg", "--homedir", str(folder / "gnupg"), "--batch"]
        subprocess.run(gpg + ["--quiet", "--pinentry-mode", "loopback", "--passphrase-file", "passphrase", "--quick-gen-key",
                              "VORN Audio Lab throwaway release key <releases@vorn-audio-lab.invalid>", "ed25519", "sign", "2d"], **quiet)
        listing = run(*gpg, "--with-colons", "--list-secret-keys")
        (folder / "fingerprint").write_text(re.search(r"^fpr:+([0-9A-F]+):", listing, re.M).group(1) + "\n")
        (folder / "public.asc").write_text(run(*gpg, "--armor", "--export", (folder / "fingerprint").read_text().strip()))

        self.assertIn("OK", run("openssl", "verify", "-CAfile", folder / "ca.pem", "-purpose", "any", folder / "signing.pem"),
                      "a code-signing certificate issued by the throwaway authority")
        run("openssl", "pkcs12", "-in", folder / "signing.p12", "-passin", "file:%s" % (folder / "password"), "-noout")
        self.assertTrue((folder / "public.asc").read_text().startswith("-----BEGIN PGP PUBLIC KEY BLOCK-----"),
                        "an OpenPGP key, with its public half for users")

    def test_forgotten(self):
        if KEYS_LOCATION.is_file():
            folder = Path(KEYS_LOCATION.read_text().strip())
            # Only the folder test_made made.
            if folder.name.startswith("vorn-throwaway-keys."):
                shutil.rmtree(folder, ignore_errors=True)
            KEYS_LOCATION.unlink()
        self.assertFalse(KEYS_LOCATION.exists())


class SignedRelease(unittest.TestCase):
    def test_is_signed_and_says_so(self):
        needs_built_modules()
        folder = keys()
        shutil.rmtree(SIGNED, ignore_errors=True)
        status, log = repackage(SIGNED, "release-signed.log", **key_environment(folder))
        print("\n".join(line for line in log.splitlines() if re.match(r"^(signed|== Signed|\*\*\* UNSIGNED)", line)))
        self.assertEqual(status, 0, "scripts/release.sh signs and packs")
        self.assertEqual(len(re.findall(r"^signed \(Authenticode, SHA-256\)", log, re.M)), 3, "the module, the uninstaller and the installer")
        self.assertRegex(log, r"(?m)^== Signed \(Authenticode\)")
        self.assertRegex(log, r"(?m)^== Signed \(OpenPGP\)")
        self.assertNotIn("UNSIGNED", log)
        self.assertGreater((SIGNED / "SHA256SUMS.asc").stat().st_size, 0, "SHA256SUMS.asc is beside SHA256SUMS")
        for secret in ("password", "passphrase"):
            self.assertNotIn((folder / secret).read_text().strip(), log, "the %s is in no output" % secret)
        copied = [p for p in SIGNED.rglob("*") if p.suffix in (".p12", ".key") or p.name in ("password", "passphrase")]
        self.assertEqual(copied, [], "no key file was copied into the output")

    def test_installer_and_module_verify_and_a_changed_byte_does_not(self):
        if not (SIGNED / "SHA256SUMS").is_file():
            self.skipTest("no signed release (SignedRelease.test_is_signed_and_says_so makes it)")
        work = WORK / "authenticode"
        module = windows_module_of(SIGNED, work / "zip")
        for path in (SIGNED / SETUP, module):
            with self.subTest(path.name):
                result = authenticode_verifies(path)
                print("\n".join(sorted({l for l in result.stdout.splitlines() if re.match(r"^(Signature verification|Message digest algorithm)", l)})))
                self.assertEqual(result.returncode, 0, "verifies against the throwaway authority")
                self.assertRegex(result.stdout, r"Message digest algorithm\s*:\s*SHA256")
                changed = work / ("changed-" + path.name)
                changed_copy(path, changed)
                self.assertNotEqual(authenticode_verifies(changed).returncode, 0, "with one changed byte it does not verify")

    def test_checksums_verify_with_the_vendors_public_key_alone(self):
        if not (SIGNED / "SHA256SUMS.asc").is_file():
            self.skipTest("no signed release (SignedRelease.test_is_signed_and_says_so makes it)")
        # A user's keyring: the vendor's public key and nothing else.
        user = Path(tempfile.mkdtemp(prefix="vorn-user-gnupg."))
        try:
            gpg = ["gpg", "--homedir", str(user), "--batch"]
            run(*gpg, "--quiet", "--import", keys() / "public.asc")
            print(run(*gpg, "--verify", SIGNED / "SHA256SUMS.asc", SIGNED / "SHA256SUMS"))
            changed = WORK / "SHA256SUMS.changed"
            changed_copy(SIGNED / "SHA256SUMS", changed)
            refused = subprocess.run(gpg + ["--verify", str(SIGNED / "SHA256SUMS.asc"), str(changed)], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            self.assertNotEqual(refused.returncode, 0, "gpg --verify refuses a changed SHA256SUMS")
        finally:
            shutil.rmtree(user, ignore_errors=True)
        run("sha256sum", "--quiet", "-c", "SHA256SUMS", cwd=SIGNED)

    def test_installer_puts_a_signed_module_and_uninstaller_in_place(self):
        if not (SIGNED / "SHA256SUMS").is_file():
            self.skipTest("no signed release (SignedRelease.test_is_signed_and_says_so makes it)")
        wine = Wine("wine-prefix-signed")
        wine.fresh()
        try:
            status, output = wine.run(SIGNED / SETUP, "/S")
            self.assertEqual(status, 0, "the signed installer installs")
            installed = wine.drive_c("Program Files", "Common Files", "VST3", NAME + ".vst3", "Contents", "x86_64-win", NAME + ".vst3")
            uninstaller = wine.drive_c("Program Files", "VORN Audio Lab", NAME, "uninstall.exe")
            for path in (installed, uninstaller):
                with self.subTest(path.name):
                    self.assertEqual(authenticode_verifies(path).returncode, 0, "verifies against the throwaway authority")
        finally:
            shutil.rmtree(wine.prefix, ignore_errors=True)


class UnsignedRelease(unittest.TestCase):
    def test_a_wrong_password_stops_the_release_and_leaves_nothing(self):
        needs_built_modules()
        folder = keys()
        into = WORK / "wrongly-signed-release"
        shutil.rmtree(into, ignore_errors=True)
        wrong = WORK / "wrong-password"
        wrong.write_text("not the password\n")
        status, log = repackage(into, "release-wrong-password.log", **key_environment(folder, password=wrong))
        self.assertNotEqual(status, 0, "scripts/release.sh stops")
        self.assertIn("could not sign", log, "and says why")
        self.assertFalse(into.exists(), "no release folder")
        self.assertFalse(Path(str(into) + ".partial").exists(), "and no partial one")

    def test_without_keys_nothing_is_signed_it_says_so_and_packing_again_gives_the_same_bytes(self):
        needs_built_modules()
        shutil.rmtree(UNSIGNED, ignore_errors=True)
        status, log = repackage(UNSIGNED, "release-unsigned.log", **{name: None for name in KEY_VARIABLES})
        print("\n".join(line for line in log.splitlines() if "UNSIGNED" in line))
        self.assertEqual(status, 0, "scripts/release.sh packs without keys")
        self.assertIn("UNSIGNED: the Windows module and installer", log)
        self.assertIn("UNSIGNED: no SHA256SUMS.asc", log)
        self.assertNotRegex(log, r"(?m)^signed", "nothing was signed")
        self.assertFalse((UNSIGNED / "SHA256SUMS.asc").exists())
        self.assertFalse(pe_signed(UNSIGNED / SETUP), "the installer carries no signature")
        self.assertFalse(pe_signed(windows_module_of(UNSIGNED, WORK / "unsigned-zip")), "the zip's module carries no signature")

        # Packed again from the same modules and commit, every unsigned artefact is dist/'s, byte
        # for byte, when dist/ was made from those modules (unsigned) at this commit.
        stamp = SOURCE / "build" / "dist-source"
        head = run("git", "-C", SOURCE, "rev-parse", "HEAD").strip()
        clean = run("git", "-C", SOURCE, "status", "--porcelain").strip() == ""
        if stamp.is_file() and stamp.read_text().strip() == head and clean and not (DIST / "SHA256SUMS.asc").exists():
            for line in (DIST / "SHA256SUMS").read_text().splitlines():
                name = line.split(None, 1)[1].lstrip("*")
                with self.subTest(name):
                    self.assertEqual((UNSIGNED / name).read_bytes(), (DIST / name).read_bytes(), "packed again, the same bytes")
        else:
            print("(dist/ was not made unsigned from these modules at this commit: packing again is not compared with it)")


if __name__ == "__main__":
    unittest.main()
