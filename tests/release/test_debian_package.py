"""The Debian package: what it holds and says, lintian's verdict, and the package installed on this
machine with dpkg, used through its plug-ins and removed again.

CTest runs the installed-package tests between DebianPackage.test_installs_with_dpkg (its fixture
"deb_installed") and DebianPackage.test_removes_cleanly (the fixture's cleanup). The package is
the tests' own only when test_installs_with_dpkg put it there: the tests after it skip, and the
removal leaves alone a copy that was installed before.
"""

import gzip
import os
import struct
import subprocess
import unittest
from pathlib import Path

from release_support import (DEB, DOC, MANUAL, NAME, PACKAGE, PRESETS_BELOW, TAR_TOP, VERSION, VST3_LINUX, VST3_RESOURCES, WORK, DescriptionChecks, absent,
                             as_root, built_presets, bundle_uri, can_be_root, dist, fresh_home, lv2_files, lv2info_as_host, run, same_tree,
                             unpacked)

INSTALLED_BY_TESTS = WORK / "deb-installed-by-tests"
TARBALL_TOP = unpacked("tar", TAR_TOP)
OWN_PRESET = Path("/usr/share/vst3/presets") / PRESETS_BELOW / "My Own Preset.vstpreset"


def package_field(field):
    """A field of the package as dpkg knows it on this machine, or "" when dpkg knows none."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${%s}" % field, PACKAGE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout if result.returncode == 0 else ""


def files_of_the_package():
    """Every file the package holds, as an absolute path."""
    listing = run("dpkg-deb", "--contents", dist(DEB))
    return ["/" + line.split(None, 5)[5].lstrip("./") for line in listing.splitlines() if line.startswith("-")]


def wav_samples(path):
    data = Path(path).read_bytes()
    at = data.index(b"data") + 8
    count = (len(data) - at) // 4
    return struct.unpack("<%df" % count, data[at:at + count * 4])


class DebianPackage(unittest.TestCase, DescriptionChecks):
    # -- the package as a file -----------------------------------------------------------------
    def test_holds_the_bundles_presets_manual_and_debian_files_and_nothing_else(self):
        vst3 = [VST3_LINUX] + VST3_RESOURCES
        expected = sorted(["/usr/lib/vst3/" + f for f in vst3] + ["/usr/lib/lv2/" + f for f in lv2_files()]
                          + ["/usr/share/vst3/presets/%s/%s" % (PRESETS_BELOW, f) for f in built_presets("vst3")]
                          + ["/" + DOC + f for f in ["copyright", "changelog.gz"] + MANUAL])
        self.assertEqual(sorted(files_of_the_package()), expected)
        listing = run("dpkg-deb", "--contents", dist(DEB)).splitlines()
        self.assertEqual({tuple(line.split()[1].split("/")) for line in listing}, {("root", "root")}, "root owns every file")
        modes = {line.split()[0] for line in listing}
        self.assertLessEqual(modes, {"-rw-r--r--", "drwxr-xr-x"}, "files 0644 and folders 0755")

    def test_says_its_name_and_version_and_so_do_its_changelog_and_descriptions(self):
        self.assertEqual(run("dpkg-deb", "--field", dist(DEB), "Package").strip(), PACKAGE)
        self.assertEqual(run("dpkg-deb", "--field", dist(DEB), "Version").strip(), VERSION)
        changelog = gzip.decompress(unpacked("deb", DOC + "changelog.gz").read_bytes()).decode()
        self.assertEqual(changelog.split("\n", 1)[0].split()[1], "(%s)" % VERSION, "the changelog's newest entry")
        self.check_lv2_description(unpacked("deb", "usr/lib/lv2"))

    def test_lintian_finds_no_error_or_warning(self):
        # The overrides the package carries are justified in docs/releasing.md.
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", str(dist(DEB))], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        print(result.stdout)
        # The overridden tags, for the record (shown, they would count as errors).
        print(subprocess.run(["lintian", "--show-overrides", str(dist(DEB))], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout)
        self.assertEqual(result.returncode, 0, "lintian's exit code")

    # -- installed on this machine ---------------------------------------------------------------
    def only_our_installation(self):
        if not INSTALLED_BY_TESTS.is_file():
            self.skipTest("the package was not installed by test_installs_with_dpkg")

    def test_installs_with_dpkg(self):
        if not can_be_root():
            self.skipTest("installing a package needs root or sudo without a password")
        self.assertNotIn("ok installed", package_field("Status"),
                         "%s is installed on this machine already; remove it first (dpkg -r %s)" % (PACKAGE, PACKAGE))
        # From here on whatever dpkg holds of the package is the tests' own.
        INSTALLED_BY_TESTS.parent.mkdir(parents=True, exist_ok=True)
        INSTALLED_BY_TESTS.touch()
        print(as_root("dpkg", "-i", dist(DEB)).stdout)
        # Its Depends, as apt would have fetched them.
        print(as_root("env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-o", "DPkg::Lock::Timeout=900", "-f", "install", "-y", "-qq").stdout)
        self.assertEqual(package_field("Status"), "install ok installed")
        self.assertEqual(package_field("Version"), VERSION)

    def test_installed_files_are_the_packages_and_the_tarballs(self):
        self.only_our_installation()
        listed = run("dpkg", "-L", PACKAGE).splitlines()
        self.assertIn("/usr/lib/vst3/" + VST3_LINUX, listed, "dpkg knows the VST3 module")
        self.assertIn("/usr/lib/lv2/%s.lv2/lib%s.so" % (NAME, NAME), listed, "dpkg knows the LV2 module")
        for installed, shipped in (("/usr/lib/vst3/%s.vst3" % NAME, TARBALL_TOP / (NAME + ".vst3")),
                                   ("/usr/lib/lv2/%s.lv2" % NAME, TARBALL_TOP / (NAME + ".lv2")),
                                   ("/usr/share/vst3/presets/" + PRESETS_BELOW, TARBALL_TOP / "Presets")):
            self.assertTrue(same_tree(installed, shipped), "%s is the tarball's %s" % (installed, shipped.name))
        depends = package_field("Depends")
        print("Depends: " + depends)
        self.assertIn("libc6 (>= ", depends, "Depends names the C library with a version")
        self.assertIn("libfreetype6 (>= ", depends, "Depends names FreeType with a version")

    def test_an_lv2_host_finds_it_without_lv2_path(self):
        self.only_our_installation()
        found = lv2info_as_host(fresh_home("lv2info"))
        print("\n".join(found.splitlines()[:12]))
        self.assertIn(bundle_uri("/usr/lib/lv2/%s.lv2" % NAME), found, "lv2info finds the plug-in in /usr/lib/lv2")
        self.assertIn("Name:              " + NAME, found)
        self.assertIn("latency", found, "and its latency port")

    def test_the_installed_plugins_render_the_build_folders_samples(self):
        self.only_our_installation()
        renders = WORK / "renders"
        renders.mkdir(parents=True, exist_ok=True)
        built_vst3 = Path(os.environ["BUILT_LINUX_ARTEFACTS"]) / "VST3" / (NAME + ".vst3")
        built_lv2 = built_vst3.parent.parent / "LV2" / (NAME + ".lv2")
        # The demo signal with settings away from the defaults, through both circuits' paths.
        settings = ["--set", "low=3", "--set", "high=8", "--set", "headroom=on", "--set", "gain=7", "--bits", "32"]
        for kind, installed, built in (("vst3", "/usr/lib/vst3/%s.vst3" % NAME, built_vst3),
                                       ("lv2", "/usr/lib/lv2/%s.lv2" % NAME, built_lv2)):
            with self.subTest(kind):
                outputs = {}
                for where, plugin in (("installed", installed), ("built", built)):
                    outputs[where] = renders / ("%s-%s.wav" % (kind, where))
                    print(run(os.environ["TEVRAN_RENDER"], "--plugin", plugin, "-o", outputs[where], *settings))
                self.assertEqual(outputs["installed"].read_bytes(), outputs["built"].read_bytes())
                samples = wav_samples(outputs["installed"])
                self.assertGreater(len(samples), 1000)
                self.assertGreater(max(abs(s) for s in samples), 0.01, "the render is not silence")

    def test_removes_cleanly_and_leaves_the_users_own_preset(self):
        self.only_our_installation()
        # A user's own preset, saved into the package's preset folder.
        as_root("sh", "-c", 'echo "a user\'s own preset" > "$0"', OWN_PRESET)
        try:
            print(as_root("dpkg", "-r", PACKAGE).stdout)
            self.assertNotEqual(package_field("Status"), "install ok installed")
            left = [f for f in files_of_the_package() if not absent(f)]
            self.assertEqual(left, [], "files of the package left behind")
            for folder in ("/usr/lib/vst3/%s.vst3" % NAME, "/usr/lib/lv2/%s.lv2" % NAME, "/" + DOC):
                self.assertTrue(absent(folder), folder + " is gone")
            self.assertEqual(OWN_PRESET.read_text() if OWN_PRESET.exists() else None, "a user's own preset\n", "the user's own preset stays")
        finally:
            as_root("rm", "-f", OWN_PRESET)
            as_root("rmdir", "-p", OWN_PRESET.parent)
            INSTALLED_BY_TESTS.unlink()


if __name__ == "__main__":
    unittest.main()
