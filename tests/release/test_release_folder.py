"""The release as a folder of downloads: exactly its files, each matching its checksum, and the
same plug-in, presets and manual in every artefact that carries them."""

import hashlib
import os
import shutil
import tarfile
import unittest
import zipfile

from release_support import (DEB, DEB_ARM64, DIST, DOC, EXPECT_ARM64, LV2_MODULE, MANUAL, MODULE_INFO, NAME, PRESETS_BELOW, RELEASE_FILES,
                             SNAPSHOTS, SYMBOLS, TARBALL, TARBALL_ARM64, TAR_TOP, TAR_TOP_ARM64, UNPACKED, VST3_LINUX, VST3_LINUX_ARM64,
                             VST3_WINDOWS, ZIP, built_presets, dist, run, unpacked)


class Unpacking(unittest.TestCase):
    def test_every_artefact_unpacks(self):
        shutil.rmtree(UNPACKED, ignore_errors=True)
        UNPACKED.mkdir(parents=True)
        with zipfile.ZipFile(dist(ZIP)) as archive:
            archive.extractall(unpacked("zip"))
        for name, folder in ((TARBALL, "tar"), (SYMBOLS, "symbols")):
            with tarfile.open(dist(name)) as archive:
                archive.extractall(unpacked(folder))
        run("dpkg-deb", "--raw-extract", dist(DEB), unpacked("deb"))
        for path in (unpacked("zip", VST3_WINDOWS), unpacked("tar", TAR_TOP, VST3_LINUX), unpacked("deb", "usr/lib/vst3", VST3_LINUX)):
            self.assertTrue(path.is_file(), path)
        if EXPECT_ARM64:
            with tarfile.open(dist(TARBALL_ARM64)) as archive:
                archive.extractall(unpacked("tar-arm64"))
            run("dpkg-deb", "--raw-extract", dist(DEB_ARM64), unpacked("deb-arm64"))
            for path in (unpacked("tar-arm64", TAR_TOP_ARM64, VST3_LINUX_ARM64), unpacked("deb-arm64", "usr/lib/vst3", VST3_LINUX_ARM64)):
                self.assertTrue(path.is_file(), path)


class ReleaseFolder(unittest.TestCase):
    def test_holds_exactly_the_release_and_its_checksums(self):
        present = sorted(os.listdir(DIST))
        # SHA256SUMS.asc is there when the release was signed with the vendor's OpenPGP key.
        signed = "SHA256SUMS.asc" in present
        self.assertEqual(present, sorted(RELEASE_FILES + ["SHA256SUMS"] + (["SHA256SUMS.asc"] if signed else [])))

    def test_every_file_matches_its_checksum(self):
        sums = {}
        for line in (DIST / "SHA256SUMS").read_text().splitlines():
            digest, name = line.split(None, 1)
            sums[name.lstrip("*")] = digest
        self.assertEqual(sorted(sums), sorted(RELEASE_FILES), "the files SHA256SUMS covers")
        for name, digest in sums.items():
            with self.subTest(name):
                self.assertEqual(hashlib.sha256((DIST / name).read_bytes()).hexdigest(), digest)

    def test_the_tarball_and_the_package_carry_the_same_modules(self):
        for module, folder in ((VST3_LINUX, "usr/lib/vst3"), (LV2_MODULE, "usr/lib/lv2")):
            with self.subTest(module):
                self.assertEqual(unpacked("tar", TAR_TOP, module).read_bytes(), unpacked("deb", folder, module).read_bytes())

    def test_every_artefact_carries_the_presets_the_build_made(self):
        presets = built_presets("vst3")
        self.assertGreaterEqual(len(presets), 8, "at least eight factory presets were built")
        for preset in presets:
            built = open(os.path.join(os.environ["BUILT_PRESETS"], "vst3", preset), "rb").read()
            for where in (unpacked("zip", "Presets", preset), unpacked("tar", TAR_TOP, "Presets", preset),
                          unpacked("deb", "usr/share/vst3/presets", PRESETS_BELOW, preset)):
                with self.subTest(where=str(where)):
                    self.assertTrue(where.is_file())
                    self.assertEqual(where.read_bytes(), built)

    def test_the_lv2_bundles_list_their_presets_beside_the_default(self):
        for root in (unpacked("tar", TAR_TOP), unpacked("deb", "usr/lib/lv2")):
            manifest = (root / (NAME + ".lv2") / "manifest.ttl").read_text()
            with self.subTest(str(root)):
                self.assertIn("Default", manifest, "the manifest still lists the Default program")
                for ttl in built_presets("lv2"):
                    self.assertIn("<presets/%s>" % ttl, manifest)
                    built = open(os.path.join(os.environ["BUILT_PRESETS"], "lv2", ttl), "rb").read()
                    self.assertEqual((root / (NAME + ".lv2") / "presets" / ttl).read_bytes(), built)

    def test_the_zip_the_tarball_and_the_package_carry_one_manual(self):
        for manual in MANUAL:
            copies = [unpacked("zip", manual), unpacked("tar", TAR_TOP, manual), unpacked("deb", DOC + manual)]
            data = [c.read_bytes() if c.is_file() else b"" for c in copies]
            with self.subTest(manual):
                self.assertGreater(len(data[0]), 10000)
                self.assertEqual(data[1], data[0])
                self.assertEqual(data[2], data[0])

    def test_every_vst3_bundle_describes_the_same_classes_with_the_same_snapshots(self):
        # Each file was written from its own module (the module tests compare it with that
        # module's factory); what it says must be the same on every platform, but for its first
        # line, which says where the module was loaded.
        bundles = {"zip": unpacked("zip"), "tarball": unpacked("tar", TAR_TOP), "package": unpacked("deb", "usr/lib/vst3")}
        if EXPECT_ARM64:
            bundles.update({"arm64 tarball": unpacked("tar-arm64", TAR_TOP_ARM64), "arm64 package": unpacked("deb-arm64", "usr/lib/vst3")})
        infos = {name: (root / MODULE_INFO).read_text(encoding="utf-8") for name, root in bundles.items()}
        print("moduleinfo.json of the zip's bundle:\n" + infos["zip"])
        for name, text in infos.items():
            with self.subTest(name):
                self.assertTrue(text.startswith("// Written by vorn_module_info from the module"), text.splitlines()[0])
                self.assertEqual(text.split("\n", 1)[1], infos["zip"].split("\n", 1)[1])
                for snapshot in SNAPSHOTS:
                    self.assertEqual((bundles[name] / snapshot).read_bytes(), (bundles["zip"] / snapshot).read_bytes(), snapshot)
                    self.assertIn('"%s"' % snapshot.split("/Resources/")[1], text, "the file names " + snapshot)


if __name__ == "__main__":
    unittest.main()
