"""What the release tests share: where the release and its companions are, the artefacts' names
and contents, and the small tools the tests use (running programs, comparing folders, reading
Windows programs' headers, Wine).

The tests run one at a time through CTest (tests/release/CMakeLists.txt), which gives them their
environment: DIST_DIR, VERSION, WORK, BUILT_LINUX_ARTEFACTS,
BUILT_WINDOWS_ARTEFACTS, BUILT_ARM64_ARTEFACTS, BUILT_PRESETS, LINUX_MODULE_TESTS,
WINDOWS_MODULE_TESTS, ARM64_MODULE_TESTS, ARM64_EMULATOR, EXPECT_ARM64, TEVRAN_RENDER, SOURCE_DIR.

Every artefact is unpacked once into $WORK/unpacked (test_release_folder.Unpacking, CTest's fixture
"unpacked"), where the tests that read the artefacts' files find them.
"""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

ENV = os.environ
DIST = Path(ENV.get("DIST_DIR", "dist"))
VERSION = ENV.get("VERSION", "")
WORK = Path(ENV.get("WORK", "work"))
UNPACKED = WORK / "unpacked"
SOURCE = Path(ENV.get("SOURCE_DIR", "."))

NAME = "VORN Tevran Stereo"
VENDOR = "VORN Audio Lab"
LV2_URI = "urn:vorn-audio-lab:tevran-stereo"


def _artefact_names():
    """The artefacts' names as CMake declares them (cmake/modules/ArtefactNames.cmake)."""
    printed = subprocess.run(["cmake", "-DVERSION=" + VERSION, "-P", str(SOURCE / "cmake/scripts/ArtefactNames.cmake")],
                             check=True, capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in printed.splitlines() if "=" in line)


ARTEFACT = _artefact_names() if VERSION else {}
PACKAGE = ARTEFACT.get("package", "")
SETUP = ARTEFACT.get("windows_installer", "")
ZIP = ARTEFACT.get("windows_zip", "")
DEB = ARTEFACT.get("linux_deb_amd64", "")
TARBALL = ARTEFACT.get("linux_tarball_x86_64", "")
SYMBOLS = ARTEFACT.get("symbols", "")
TAR_TOP = ARTEFACT.get("linux_tar_top_x86_64", "")
# The arm64 Linux artefacts, which a release holds when the machine that made it could build for
# arm64 (tests/release/CMakeLists.txt tells: EXPECT_ARM64).
DEB_ARM64 = ARTEFACT.get("linux_deb_arm64", "")
TARBALL_ARM64 = ARTEFACT.get("linux_tarball_aarch64", "")
TAR_TOP_ARM64 = ARTEFACT.get("linux_tar_top_aarch64", "")
EXPECT_ARM64 = ENV.get("EXPECT_ARM64", "OFF") == "ON"
RELEASE_FILES = [SETUP, ZIP, DEB, TARBALL, SYMBOLS] + ([DEB_ARM64, TARBALL_ARM64] if EXPECT_ARM64 else [])

VST3_LINUX = NAME + ".vst3/Contents/x86_64-linux/" + NAME + ".so"
VST3_LINUX_ARM64 = NAME + ".vst3/Contents/aarch64-linux/" + NAME + ".so"
VST3_WINDOWS = NAME + ".vst3/Contents/x86_64-win/" + NAME + ".vst3"
LV2_MODULE = NAME + ".lv2/lib" + NAME + ".so"
# Beside its module, a VST3 bundle holds what hosts read without loading it: moduleinfo.json, and
# the snapshots of the editor, named by the processor's class ID (which never changes: every
# project that uses the plug-in names it). The Windows bundle folder has its icon too.
PROCESSOR_CLASS_ID = "ABCDEF019182FAEB566F726E54765374"
MODULE_INFO = NAME + ".vst3/Contents/Resources/moduleinfo.json"
SNAPSHOTS = [NAME + ".vst3/Contents/Resources/Snapshots/%s_snapshot%s.png" % (PROCESSOR_CLASS_ID, scale) for scale in ("", "_2.0x")]
VST3_RESOURCES = [MODULE_INFO] + SNAPSHOTS
FOLDER_ICON = [NAME + ".vst3/desktop.ini", NAME + ".vst3/Plugin.ico"]
MANUAL = [ARTEFACT.get("manual_html", ""), ARTEFACT.get("manual_pdf", "")]
DOC = "usr/share/doc/%s/" % PACKAGE
# Where VST3 hosts look for a plug-in's factory presets, below their presets folder.
PRESETS_BELOW = VENDOR + "/" + NAME


def built_presets(kind):
    """The factory presets the release's Linux build made from the table (every artefact carries
    them): the .vstpreset files, or the LV2 presets' descriptions."""
    folder = Path(ENV["BUILT_PRESETS"]) / kind
    if kind == "vst3":
        return sorted(f.name for f in folder.glob("*.vstpreset"))
    return sorted(f.name for f in folder.glob("*.ttl") if f.name != "manifest.ttl")


def lv2_files():
    """The LV2 bundle's files, below the folder that holds it."""
    return ([LV2_MODULE] + [NAME + ".lv2/" + ttl for ttl in ("manifest.ttl", "dsp.ttl", "ui.ttl")]
            + [NAME + ".lv2/presets/" + ttl for ttl in built_presets("lv2")])


def dist(name):
    return DIST / name


def unpacked(*parts):
    return UNPACKED.joinpath(*parts)


def run(*command, check=True, **kwargs):
    """Runs a program and gives its output (stdout and stderr together)."""
    result = subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s failed with exit code %d:\n%s" % (" ".join(str(c) for c in command), result.returncode, result.stdout))
    return result.stdout


def exit_code(*command, **kwargs):
    return subprocess.run([str(c) for c in command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs).returncode


def files_below(root):
    root = Path(root)
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink())


def same_tree(a, b):
    return exit_code("diff", "-r", a, b) == 0


def fingerprint(path):
    """A digest of everything below a path (names, kinds, link targets and contents), to show that
    something was left exactly as it was."""
    path = Path(path)
    if path.is_symlink():
        return "link " + os.readlink(path)
    if path.is_dir():
        entries = []
        for p in sorted(path.rglob("*")):
            kind = "l" if p.is_symlink() else "d" if p.is_dir() else "f"
            body = os.readlink(p) if kind == "l" else hashlib.sha256(p.read_bytes()).hexdigest() if kind == "f" else ""
            entries.append("%s %s %s" % (kind, p.relative_to(path), body))
        return "\n".join(entries)
    return hashlib.sha256(path.read_bytes()).hexdigest()


def absent(path):
    return not os.path.lexists(path)


def is_root():
    return os.geteuid() == 0


def as_root(*command, **kwargs):
    """Runs a command as root: directly when the tests run as root, else through sudo without a
    password."""
    prefix = [] if is_root() else ["sudo", "-n"]
    return subprocess.run(prefix + [str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", **kwargs)


def can_be_root():
    return is_root() or exit_code("sudo", "-n", "true") == 0


def fresh_home(name):
    home = WORK / ("home-" + name)
    shutil.rmtree(home, ignore_errors=True)
    home.mkdir(parents=True)
    return home


def lv2info_as_host(home):
    """lv2info as a host would run it: no LV2_PATH, so that lilv searches ~/.lv2, /usr/local/lib/lv2
    and /usr/lib/lv2."""
    environment = dict(os.environ, HOME=str(home))
    environment.pop("LV2_PATH", None)
    return subprocess.run(["lv2info", LV2_URI], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout


def bundle_uri(path):
    """How lilv names a bundle folder: a file URI, spaces escaped."""
    return "file://" + str(path).replace(" ", "%20") + "/"


def changed_copy(source, copy):
    """A copy of a file with the byte in its middle inverted."""
    data = bytearray(Path(source).read_bytes())
    data[len(data) // 2] ^= 0xFF
    Path(copy).write_bytes(bytes(data))


# -------------------------------------------------------------------------------------------------
# Linux modules as files.

ELF_MACHINES = {62: "x86-64", 183: "AArch64", 40: "ARM", 3: "i386"}


def elf_machine(path):
    """The processor a Linux module is built for, from its ELF header (64-bit, little-endian)."""
    data = Path(path).read_bytes()[:20]
    if data[:4] != b"\x7fELF":
        raise AssertionError("%s is not an ELF file" % path)
    bits = {1: "32-bit", 2: "64-bit"}.get(data[4], "?")
    machine = struct.unpack_from("<H", data, 18)[0]
    return "%s %s" % (ELF_MACHINES.get(machine, hex(machine)), bits)


# -------------------------------------------------------------------------------------------------
# Windows programs and modules as files.

MACHINES = {0x8664: "x86-64", 0x14C: "i386", 0xAA64: "arm64"}


def pe_headers(path):
    """(machine, optional header magic, size of the certificate table) of a Windows program."""
    data = Path(path).read_bytes()
    if data[:2] != b"MZ":
        raise AssertionError("%s is not a Windows program (no MZ header)" % path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("%s has no PE header" % path)
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    # The data directories follow the optional header's fixed part, which is longer in PE32+.
    directories = optional + (112 if magic == 0x20B else 96)
    # Entry 4 is the certificate table: where the Authenticode signature is, and its size.
    _, certificate_size = struct.unpack_from("<II", data, directories + 4 * 8)
    return machine, magic, certificate_size


def pe_machine(path):
    machine, magic, _ = pe_headers(path)
    return MACHINES.get(machine, hex(machine)) + (" (PE32+)" if magic == 0x20B else " (PE32)")


def pe_signed(path):
    return pe_headers(path)[2] > 0


# -------------------------------------------------------------------------------------------------
# Wine: everything Windows that ships is 64-bit, and runs under 64-bit Wine alone.

WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


class Wine:
    """A Wine prefix of the tests' own in $WORK."""

    def __init__(self, name):
        self.prefix = WORK / name
        self.environment = dict(os.environ, WINEPREFIX=str(self.prefix), WINEARCH="win64", WINEDEBUG="-all",
                                # No offer to install Wine's .NET and HTML engines into a new prefix;
                                # no menu entries of this machine's desktop from the Start menu
                                # entries an installer writes.
                                WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def fresh(self):
        if not os.access(WINE64, os.X_OK):
            raise unittest.SkipTest("no 64-bit Wine (%s) to run Windows programs with" % WINE64)
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.prefix.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([WINE64, "wineboot", "--init"], env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait()

    def wait(self):
        subprocess.run([WINESERVER, "-w"], env=self.environment)

    def run(self, *command):
        """Runs a Windows program and waits until everything it started has ended (an NSIS
        uninstaller hands over to a copy of itself and returns at once); gives its exit code and
        its output."""
        result = subprocess.run([WINE64] + [str(c) for c in command], env=self.environment, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
        self.wait()
        return result.returncode, result.stdout

    def drive_c(self, *parts):
        return self.prefix.joinpath("drive_c", *parts)

    def registry_value(self, key, field, view):
        """One field of a registry key in the given view (64 or 32), or None."""
        result = subprocess.run([WINE64, "reg", "query", key, "/v", field, "/reg:%d" % view], env=self.environment,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
        match = re.search(r"^\s*%s\s+REG_\w+\s*(.*?)\s*$" % re.escape(field), result.stdout.replace("\r", ""), re.M)
        return match.group(1) if match else None

    def has_key(self, key, view):
        return subprocess.run([WINE64, "reg", "query", key, "/reg:%d" % view], env=self.environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


# -------------------------------------------------------------------------------------------------
class DescriptionChecks:
    """The LV2 description, which hosts read instead of loading the module, says the release's
    version, wherever the bundle is (the tarball, the package). (The VST3 bundle's, moduleinfo.json,
    is checked against the module's factory by the module tests, which run on the installed copies.)"""

    def check_lv2_description(self, lv2_folder):
        # The LV2 description: JUCE writes the version's minor and micro numbers (an LV2 version
        # has no major number; the URI stands for it).
        _, minor, micro = VERSION.split(".")
        ttl = (Path(lv2_folder) / (NAME + ".lv2") / "dsp.ttl").read_text()
        self.assertIn("<%s>" % LV2_URI, ttl)
        self.assertEqual(re.findall(r"lv2:minorVersion\s+(\d+)", ttl), [minor])
        self.assertEqual(re.findall(r"lv2:microVersion\s+(\d+)", ttl), [micro])
        self.assertEqual(re.findall(r'doap:revision\s+"([^"]*)"', ttl), [VERSION])


