"""The Linux tarball, for any distribution: its files, what its modules and description say, and
install.sh as users run it (into a temporary HOME, or for every user into /usr/local as root), and
the module tests on the copy it installs."""

import os
import shutil
import subprocess
import tarfile
import unittest
from pathlib import Path

from release_support import (MANUAL, NAME, PRESETS_BELOW, TARBALL, TAR_TOP, VERSION, VST3_LINUX, VST3_RESOURCES, WORK, DescriptionChecks,
                             absent, as_root, built_presets, bundle_uri, lv2_files, can_be_root, dist, fingerprint, fresh_home,
                             lv2info_as_host, same_tree, unpacked)

TOP = unpacked("tar", TAR_TOP)
INSTALL_SH = TOP / "install.sh"


def install_sh(home, *arguments):
    result = subprocess.run([str(INSTALL_SH)] + list(arguments), env=dict(os.environ, HOME=str(home)), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    print(result.stdout)
    return result.returncode, result.stdout


class LinuxTarball(unittest.TestCase, DescriptionChecks):
    # -- what it holds ---------------------------------------------------------------------------
    def test_holds_the_bundles_presets_manual_and_install_sh_and_nothing_else(self):
        expected = sorted(TAR_TOP + "/" + f for f in [VST3_LINUX] + VST3_RESOURCES + lv2_files()
                          + ["install.sh", "README.txt", "LICENSE"] + MANUAL + ["Presets/" + f for f in built_presets("vst3")])
        with tarfile.open(dist(TARBALL)) as archive:
            members = archive.getmembers()
        self.assertEqual(sorted(m.name for m in members if m.isfile()), expected)
        self.assertTrue(all(m.isfile() or m.isdir() for m in members), "only files and folders (no links)")
        self.assertEqual(oct({m.name: m.mode for m in members}[TAR_TOP + "/install.sh"]), "0o755", "install.sh is executable")
        self.assertEqual({(m.uid, m.gid) for m in members}, {(0, 0)}, "root owns every file")

    def test_its_modules_and_descriptions_say_the_version(self):
        self.check_lv2_description(TOP)
        self.assertIn(NAME + " " + VERSION, (TOP / "README.txt").read_text())

    # -- install.sh for one user -------------------------------------------------------------------
    def test_installs_for_one_user_where_hosts_look(self):
        home = fresh_home("user")
        status, output = install_sh(home)
        self.assertEqual(status, 0)
        self.assertIn("Installed %s/.vst3/%s.vst3" % (home, NAME), output)
        self.assertIn("Installed %s/.lv2/%s.lv2" % (home, NAME), output)
        self.assertTrue(same_tree(home / ".vst3" / (NAME + ".vst3"), TOP / (NAME + ".vst3")), "the VST3 bundle is the tarball's")
        self.assertTrue(same_tree(home / ".lv2" / (NAME + ".lv2"), TOP / (NAME + ".lv2")), "the LV2 bundle is the tarball's")
        presets = home / ".vst3" / "presets" / PRESETS_BELOW
        self.assertTrue(same_tree(presets, TOP / "Presets"), "the factory presets are the tarball's")
        self.assertIn("factory presets in %s" % presets, output)
        found = lv2info_as_host(home)
        self.assertIn(bundle_uri(home / ".lv2" / (NAME + ".lv2")), found, "an LV2 host finds it in ~/.lv2")
        self.assertIn("Name:              " + NAME, found)

    def test_the_installed_module_passes_the_module_tests(self):
        # The module tests of the Linux build, given the installed module and presets: the module
        # loaded as a host loads it, its factory, buses, processing, parameters, states and presets.
        home = fresh_home("module-tests")
        status, _ = install_sh(home)
        self.assertEqual(status, 0)
        module = home / ".vst3" / (NAME + ".vst3") / "Contents" / "x86_64-linux" / (NAME + ".so")
        result = subprocess.run([os.environ["LINUX_MODULE_TESTS"], "--module", str(module),
                                 "--presets", str(home / ".vst3" / "presets" / PRESETS_BELOW), "--gtest_filter=-CrossPlatform*"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        print(result.stdout[-6000:])
        self.assertEqual(result.returncode, 0, "the module tests' exit code")
        self.assertRegex(result.stdout, r"\[  PASSED  \] \d+ tests")

    def test_a_second_install_replaces_an_earlier_copy(self):
        home = fresh_home("reinstall")
        install_sh(home)
        # The earlier copy differs: a file the new one does not have, a changed description.
        (home / ".vst3" / (NAME + ".vst3") / "Contents" / "earlier-copy.txt").write_text("an earlier copy's file\n")
        with open(home / ".lv2" / (NAME + ".lv2") / "dsp.ttl", "a") as ttl:
            ttl.write("# an earlier copy's note\n")
        status, output = install_sh(home)
        self.assertEqual(status, 0)
        self.assertIn("Replaced %s/.vst3/%s.vst3" % (home, NAME), output)
        self.assertIn("Replaced %s/.lv2/%s.lv2" % (home, NAME), output)
        self.assertTrue(same_tree(home / ".vst3" / (NAME + ".vst3"), TOP / (NAME + ".vst3")), "nothing of the earlier copy")
        self.assertTrue(same_tree(home / ".lv2" / (NAME + ".lv2"), TOP / (NAME + ".lv2")))
        self.assertEqual(list(home.rglob("*.installing.*")), [], "no temporary copy is left")

    def test_refuses_to_touch_what_is_not_its_own_copy(self):
        # What may stand where a bundle goes, and must be left alone: another program's folder of
        # the same name, a plain file, a link (even to a real copy), a folder whose module is not ours.
        def vst3_folder(home):
            target = home / ".vst3" / (NAME + ".vst3")
            (target / "Contents").mkdir(parents=True)
            (target / "Contents" / "notes.txt").write_text("someone else's\n")
            return target

        def lv2_file(home):
            target = home / ".lv2" / (NAME + ".lv2")
            target.write_text("a file, not a bundle\n")
            return target

        def vst3_link(home):
            target = home / ".vst3" / (NAME + ".vst3")
            shutil.copytree(TOP / (NAME + ".vst3"), home / "real-copy.vst3")
            target.symlink_to(home / "real-copy.vst3")
            return target

        def lv2_other_plugin(home):
            target = home / ".lv2" / (NAME + ".lv2")
            target.mkdir()
            (target / "manifest.ttl").write_text("<urn:someone:else> a <http://lv2plug.in/ns/lv2core#Plugin> .\n")
            return target

        def vst3_other_module(home):
            target = home / ".vst3" / (NAME + ".vst3")
            (target / "Contents" / "x86_64-linux").mkdir(parents=True)
            (target / "Contents" / "x86_64-linux" / (NAME + ".so")).write_text("another module\n")
            return target

        for case, make in (("another-folder", vst3_folder), ("a-file", lv2_file), ("a-link", vst3_link),
                           ("another-lv2-plugin", lv2_other_plugin), ("another-module", vst3_other_module)):
            with self.subTest(case):
                home = fresh_home("foreign-" + case)
                (home / ".vst3").mkdir()
                (home / ".lv2").mkdir()
                target = make(home)
                before = fingerprint(target)
                status, output = install_sh(home)
                self.assertNotEqual(status, 0, "install.sh refuses")
                self.assertIn("'%s' is not a copy of %s" % (target, NAME), output)
                self.assertEqual(fingerprint(target), before, "the item in the way is unchanged")
                installed = [p for folder in (home / ".vst3", home / ".lv2") for p in folder.iterdir() if p != target]
                self.assertEqual(installed, [], "nothing was installed")
                status, _ = install_sh(home, "--uninstall")
                self.assertNotEqual(status, 0, "--uninstall refuses too")
                self.assertEqual(fingerprint(target), before, "and leaves it as it was")

    def test_uninstall_removes_only_what_it_installed(self):
        home = fresh_home("uninstall")
        install_sh(home)
        # A user's own preset beside the factory ones, and a factory preset the user changed.
        presets = home / ".vst3" / "presets" / PRESETS_BELOW
        (presets / "My Own Preset.vstpreset").write_text("a user's own preset\n")
        changed = sorted(p for p in presets.iterdir() if "My Own" not in p.name)[0]
        changed.write_text("changed by the user\n")
        (home / ".vst3" / "Other Vendor.vst3").mkdir()
        (home / ".lv2" / "other-vendor.lv2").mkdir()
        (home / ".vst3" / "Other Vendor.vst3" / "module").write_text("another vendor's plug-in\n")
        (home / ".lv2" / "other-vendor.lv2" / "manifest.ttl").write_text("another vendor's plug-in\n")
        others = fingerprint(home / ".vst3" / "Other Vendor.vst3") + fingerprint(home / ".lv2" / "other-vendor.lv2")

        status, output = install_sh(home, "--uninstall")
        self.assertEqual(status, 0)
        self.assertIn("Removed %s/.vst3/%s.vst3" % (home, NAME), output)
        self.assertIn("Removed %s/.lv2/%s.lv2" % (home, NAME), output)
        self.assertTrue(absent(home / ".vst3" / (NAME + ".vst3")))
        self.assertTrue(absent(home / ".lv2" / (NAME + ".lv2")))
        self.assertEqual(fingerprint(home / ".vst3" / "Other Vendor.vst3") + fingerprint(home / ".lv2" / "other-vendor.lv2"), others,
                         "other plug-ins stay")
        self.assertEqual((presets / "My Own Preset.vstpreset").read_text(), "a user's own preset\n", "the user's own preset stays")
        self.assertEqual(changed.read_text(), "changed by the user\n", "so does the factory preset the user changed")
        self.assertEqual(len(list(presets.iterdir())), 2, "no other factory preset is left")
        self.assertNotIn(bundle_uri(home / ".lv2" / (NAME + ".lv2")), lv2info_as_host(home), "an LV2 host no longer finds it")
        status, output = install_sh(home, "--uninstall")
        self.assertIn("Not installed: %s/.vst3/%s.vst3" % (home, NAME), output, "a second --uninstall finds nothing to remove")

    # -- install.sh for every user ---------------------------------------------------------------------
    def test_installs_for_every_user_and_removes_again(self):
        if not can_be_root():
            self.skipTest("--system installs into /usr/local/lib, which needs root or sudo without a password")
        vst3, lv2 = Path("/usr/local/lib/vst3"), Path("/usr/local/lib/lv2")
        self.assertTrue(absent(vst3 / (NAME + ".vst3")) and absent(lv2 / (NAME + ".lv2")),
                        NAME + " is installed in /usr/local/lib already; this test would replace and remove that copy")
        made = [d for d in (vst3, lv2, Path("/usr/local/share/vst3/presets"), Path("/usr/local/share/vst3")) if not d.is_dir()]
        try:
            # Under root's strictest umask, which must not make the copies private to root.
            result = as_root("sh", "-c", 'umask 077 && exec "$0" --system', INSTALL_SH)
            print(result.stdout)
            self.assertEqual(result.returncode, 0)
            self.assertTrue(same_tree(vst3 / (NAME + ".vst3"), TOP / (NAME + ".vst3")))
            self.assertTrue(same_tree(lv2 / (NAME + ".lv2"), TOP / (NAME + ".lv2")))
            for module in (vst3 / (NAME + ".vst3") / "Contents/x86_64-linux" / (NAME + ".so"), lv2 / (NAME + ".lv2") / ("lib" + NAME + ".so")):
                self.assertEqual(oct(module.stat().st_mode & 0o777), "0o644", "every user can read " + module.name)
            system_presets = Path("/usr/local/share/vst3/presets") / PRESETS_BELOW
            self.assertTrue(same_tree(system_presets, TOP / "Presets"))
            self.assertTrue(all(p.stat().st_mode & 0o777 == 0o644 for p in system_presets.iterdir()), "every user can read them")
            folders = [p for b in (vst3 / (NAME + ".vst3"), lv2 / (NAME + ".lv2")) for p in [b, *b.rglob("*")] if p.is_dir()]
            self.assertTrue(all(p.stat().st_mode & 0o777 == 0o755 for p in folders), "and enter the bundles' folders")
            self.assertIn(bundle_uri(lv2 / (NAME + ".lv2")), lv2info_as_host(fresh_home("system")), "an LV2 host of any user finds it")

            result = as_root(INSTALL_SH, "--system", "--uninstall")
            print(result.stdout)
            self.assertTrue(absent(vst3 / (NAME + ".vst3")))
            self.assertTrue(absent(lv2 / (NAME + ".lv2")))
            self.assertTrue(absent(system_presets))
        finally:
            # The folders this test made install.sh create go again; folders that were there stay.
            for directory in made:
                as_root("rmdir", directory)


if __name__ == "__main__":
    unittest.main()
