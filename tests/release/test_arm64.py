"""The arm64 Linux artefacts: the package and the tarball hold what the x86-64 ones hold, built for
arm64; install.sh refuses a machine of the other processor and installs on its own (here an arm64
machine as uname tells it), and the installed module loads and runs under the emulator.

This machine is x86-64: the arm64 package is checked as a file (dpkg would install it only beside
an arm64 system), and the arm64 programs run under QEMU's user-mode emulator (ARM64_EMULATOR)."""

import os
import re
import subprocess
import tarfile
import unittest

from release_support import (DEB, DEB_ARM64, EXPECT_ARM64, LV2_MODULE, MANUAL, NAME, PACKAGE, PRESETS_BELOW, TAR_TOP, TAR_TOP_ARM64,
                             TARBALL_ARM64, VERSION, VST3_LINUX, VST3_LINUX_ARM64, VST3_RESOURCES, WORK, DescriptionChecks, absent, built_presets,
                             bundle_uri, dist, elf_machine, fingerprint, fresh_home, lv2_files, lv2info_as_host, run, same_tree, unpacked)

TOP = unpacked("tar-arm64", TAR_TOP_ARM64)
X86_TOP = unpacked("tar", TAR_TOP)


def needs_arm64(test_case):
    if not EXPECT_ARM64:
        raise unittest.SkipTest("this machine builds no arm64 artefacts (no arm64 cross compiler: scripts/install-dependencies.sh arm64)")


def exported_symbols(module):
    """The symbols a module exports: defined, global or weak, visible."""
    table = run("readelf", "--dyn-syms", "--wide", module)
    names = set()
    for line in table.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0].endswith(":") and fields[4] in ("GLOBAL", "WEAK") and fields[5] == "DEFAULT" and fields[6] != "UND":
            names.add(fields[7].split("@")[0])
    return names


def install_sh(home, *arguments, machine=None):
    """install.sh from the arm64 tarball; with `machine`, on a machine whose uname -m says so (a
    uname of the test's own first on PATH)."""
    environment = dict(os.environ, HOME=str(home))
    if machine:
        shim = WORK / ("uname-" + machine)
        shim.mkdir(parents=True, exist_ok=True)
        (shim / "uname").write_text('#!/bin/sh\nif [ "$1" = -m ]; then echo %s; else exec /bin/uname "$@"; fi\n' % machine)
        (shim / "uname").chmod(0o755)
        environment["PATH"] = "%s:%s" % (shim, environment["PATH"])
    result = subprocess.run([str(TOP / "install.sh")] + list(arguments), env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    print(result.stdout)
    return result.returncode, result.stdout


class Arm64Package(unittest.TestCase, DescriptionChecks):
    setUp = needs_arm64

    def test_is_for_arm64_and_holds_what_the_x86_64_package_holds(self):
        self.assertEqual(run("dpkg-deb", "--field", dist(DEB_ARM64), "Architecture").strip(), "arm64",
                         "apt installs it on arm64 only (not on armhf)")
        for field in ("Package", "Version"):
            self.assertEqual(run("dpkg-deb", "--field", dist(DEB_ARM64), field).strip(),
                             {"Package": PACKAGE, "Version": VERSION}[field])

        def files(deb):
            listing = run("dpkg-deb", "--contents", dist(deb))
            return sorted(line.split(None, 5)[5].lstrip(".") for line in listing.splitlines() if line.startswith("-"))

        expected = [f.replace("/x86_64-linux/", "/aarch64-linux/") for f in files(DEB)]
        self.assertEqual(files(DEB_ARM64), expected)
        self.check_lv2_description(unpacked("deb-arm64", "usr/lib/lv2"))

    def test_depends_on_the_libraries_the_x86_64_package_depends_on(self):
        def packages(deb):
            depends = run("dpkg-deb", "--field", dist(deb), "Depends").strip()
            return depends, sorted(re.findall(r"([a-z0-9][a-z0-9.+-]+) \(>= ", depends))
        arm64_depends, arm64_packages = packages(DEB_ARM64)
        _, amd64_packages = packages(DEB)
        print("Depends: " + arm64_depends)
        self.assertIn("libc6", arm64_packages, "Depends names the C library with a version")
        self.assertIn("libfreetype6", arm64_packages, "and FreeType")
        self.assertEqual(arm64_packages, amd64_packages, "the same libraries as the x86-64 package, computed for arm64")

    def test_its_modules_are_arm64_and_those_of_the_tarball(self):
        for module, folder in ((VST3_LINUX_ARM64, "usr/lib/vst3"), (LV2_MODULE, "usr/lib/lv2")):
            with self.subTest(module):
                path = unpacked("deb-arm64", folder, module)
                self.assertEqual(elf_machine(path), "AArch64 64-bit")
                self.assertEqual(path.read_bytes(), (TOP / module).read_bytes())

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", str(dist(DEB_ARM64))], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        print(result.stdout)
        self.assertEqual(result.returncode, 0, "lintian's exit code")


class Arm64Tarball(unittest.TestCase, DescriptionChecks):
    setUp = needs_arm64

    def test_holds_the_x86_64_tarballs_files_with_arm64_modules(self):
        expected = sorted(TAR_TOP_ARM64 + "/" + f for f in [VST3_LINUX_ARM64] + VST3_RESOURCES
                          + lv2_files() + ["install.sh", "README.txt", "LICENSE"] + MANUAL + ["Presets/" + f for f in built_presets("vst3")])
        with tarfile.open(dist(TARBALL_ARM64)) as archive:
            members = archive.getmembers()
        self.assertEqual(sorted(m.name for m in members if m.isfile()), expected)
        self.assertEqual(oct({m.name: m.mode for m in members}[TAR_TOP_ARM64 + "/install.sh"]), "0o755", "install.sh is executable")
        # The same install.sh, README, licence, manual and presets as the x86-64 tarball.
        for name in ["install.sh", "README.txt", "LICENSE"] + MANUAL + ["Presets/" + f for f in built_presets("vst3")]:
            with self.subTest(name):
                self.assertEqual((TOP / name).read_bytes(), (X86_TOP / name).read_bytes())
        self.check_lv2_description(TOP)

    def test_its_modules_are_arm64_and_export_what_the_x86_64_modules_export(self):
        for arm64, x86 in ((VST3_LINUX_ARM64, VST3_LINUX), (LV2_MODULE, LV2_MODULE)):
            with self.subTest(arm64):
                self.assertEqual(elf_machine(TOP / arm64), "AArch64 64-bit")
                self.assertEqual(elf_machine(X86_TOP / x86), "x86-64 64-bit")
                exported = exported_symbols(TOP / arm64)
                print("%s exports: %s" % (arm64, " ".join(sorted(exported))))
                self.assertTrue(exported, "it exports its entry points")
                self.assertEqual(exported, exported_symbols(X86_TOP / x86))

    def test_install_sh_refuses_a_machine_of_the_other_processor_and_changes_nothing(self):
        for machine in ("x86_64", "armv7l"):
            with self.subTest(machine):
                home = fresh_home("arm64-on-" + machine)
                before = fingerprint(home)
                status, output = install_sh(home, machine=machine)
                self.assertNotEqual(status, 0)
                self.assertIn("this is the aarch64 build of %s, and this machine is %s" % (NAME, machine), output)
                self.assertEqual(fingerprint(home), before, "nothing was changed")

    def test_installs_for_one_user_and_uninstalls(self):
        home = fresh_home("arm64")
        status, output = install_sh(home, machine="aarch64")
        self.assertEqual(status, 0)
        vst3, lv2 = home / ".vst3" / (NAME + ".vst3"), home / ".lv2" / (NAME + ".lv2")
        self.assertIn("Installed %s" % vst3, output)
        self.assertTrue(same_tree(vst3, TOP / (NAME + ".vst3")) and same_tree(lv2, TOP / (NAME + ".lv2")))
        self.assertTrue(same_tree(home / ".vst3" / "presets" / PRESETS_BELOW, TOP / "Presets"))

        # LV2 hosts read its description without loading it.
        found = lv2info_as_host(home)
        self.assertIn(bundle_uri(lv2), found, "an LV2 host finds it in ~/.lv2")
        self.assertIn("Name:              " + NAME, found)

        status, output = install_sh(home, "--uninstall", machine="aarch64")
        self.assertEqual(status, 0)
        self.assertTrue(absent(vst3) and absent(lv2))
        self.assertTrue(absent(home / ".vst3" / "presets" / PRESETS_BELOW))
        self.assertNotIn(bundle_uri(lv2), lv2info_as_host(home), "an LV2 host no longer finds it")

    def test_the_installed_module_loads_and_runs_under_the_emulator(self):
        emulator, module_tests = os.environ.get("ARM64_EMULATOR", ""), os.environ.get("ARM64_MODULE_TESTS", "")
        if not emulator or not os.path.isfile(module_tests):
            self.skipTest("no emulator (qemu-user) or no arm64 module tests (%s) on this machine" % module_tests)
        home = fresh_home("arm64-loaded")
        status, _ = install_sh(home, machine="aarch64")
        self.assertEqual(status, 0)
        vst3 = home / ".vst3" / (NAME + ".vst3")
        # The module tests of the arm64 build, given the installed module and presets: the module
        # loaded as a host loads it, its factory, audio, states and presets.
        result = subprocess.run(emulator.split() + [module_tests, "--module", str(vst3 / "Contents/aarch64-linux" / (NAME + ".so")),
                                                      "--presets", str(home / ".vst3" / "presets" / PRESETS_BELOW),
                                                      "--gtest_filter=-CrossPlatform*"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        print("\n".join(l for l in result.stdout.splitlines() if l.startswith("[  ") or "Failure" in l))
        self.assertEqual(result.returncode, 0, "the arm64 module tests pass on the installed module")
        self.assertIn("[  PASSED  ]", result.stdout)
        self.assertNotIn("[  SKIPPED ]", result.stdout, "none skipped: the installed presets were given")
        install_sh(home, "--uninstall", machine="aarch64")
        self.assertTrue(absent(vst3))


if __name__ == "__main__":
    unittest.main()
