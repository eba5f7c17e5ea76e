#!/usr/bin/env python3
"""The artefacts in dist/ as files: what each holds, the version each says, and that the shipped
modules carry no symbols.

  artefacts.py unpack     unpacks every artefact into $WORK/unpacked (the other tests read there)
  artefacts.py contents   dist/ holds exactly the release (and SHA256SUMS.asc when it was signed);
                          SHA256SUMS; every archive's exact file list
  artefacts.py versions   every artefact and module says $VERSION, and they agree with each other
  artefacts.py stripped   the shipped modules are stripped; the symbols archive fits them
  artefacts.py manual_browser
                          the zip's manual in headless Chromium (driven by Selenium): every picture
                          decodes, the console shows no error, every link leads somewhere that exists
  artefacts.py manual_pdf the zip's manual as a PDF: A4 pages, and its text names every control,
                          every factory preset and the release's version

Environment: DIST_DIR, VERSION, WORK, BUILT_PRESETS (set by the CTest project).
"""

import hashlib
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

DIST = os.environ["DIST_DIR"]
# The factory presets the release's Linux build made from the table, which every artefact carries.
BUILT_PRESETS = os.environ["BUILT_PRESETS"]
VERSION = os.environ["VERSION"]
UNPACKED = os.path.join(os.environ["WORK"], "unpacked")

NAME = "VORN Tevran Stereo"
VENDOR = "VORN Audio Lab"
LV2_URI = "urn:vorn-audio-lab:tevran-stereo"
BASE = "VORN-Tevran-Stereo-" + VERSION
SETUP = BASE + "-windows-x64-setup.exe"
ZIP = BASE + "-windows-x64.zip"
DEB = "vorn-tevran-stereo_%s_amd64.deb" % VERSION
TARBALL = BASE + "-linux-x86_64.tar.gz"
SYMBOLS = BASE + "-symbols.tar.gz"
TAR_TOP = BASE + "-linux-x86_64"

VST3_LINUX = NAME + ".vst3/Contents/x86_64-linux/" + NAME + ".so"
VST3_WINDOWS = NAME + ".vst3/Contents/x86_64-win/" + NAME + ".vst3"
LV2_MODULE = NAME + ".lv2/lib" + NAME + ".so"

PRESET_FILES = sorted(f for f in os.listdir(os.path.join(BUILT_PRESETS, "vst3")) if f.endswith(".vstpreset"))
LV2_PRESET_FILES = sorted(f for f in os.listdir(os.path.join(BUILT_PRESETS, "lv2")) if f.endswith(".ttl") and f != "manifest.ttl")
# The user's manual, the same two files in every artefact (the installer puts them beside its
# uninstaller).
MANUAL = ["VORN-Tevran-Stereo-Manual.html", "VORN-Tevran-Stereo-Manual.pdf"]
DOC = "usr/share/doc/vorn-tevran-stereo/"
HTML = Path(UNPACKED) / "zip" / MANUAL[0]
PDF = Path(UNPACKED) / "zip" / MANUAL[1]
# Every control of both arrangements, as the panel labels it and as the host names it.
CONTROLS = ["GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "ANALOG HEADROOM", "MONO", "WIDTH", "RANGE",
            "Use 245F circuit", "Gain", "Separation", "Low Dimension", "High Dimension", "Analog Headroom", "Mono",
            "Width", "Range"]
# Where VST3 hosts look for a plug-in's factory presets, below their presets folder.
PRESETS_BELOW = VENDOR + "/" + NAME + "/"

# What each artefact holds, file by file (folders aside). Nothing else may be in them: no test
# program, no build file, no second copy.
LINUX_VST3_FILES = [VST3_LINUX, NAME + ".vst3/Contents/Resources/moduleinfo.json"]
LV2_FILES = ([LV2_MODULE] + [NAME + ".lv2/" + ttl for ttl in ("manifest.ttl", "dsp.ttl", "ui.ttl")]
             + [NAME + ".lv2/presets/" + ttl for ttl in LV2_PRESET_FILES])
EXPECTED_ZIP = sorted([VST3_WINDOWS, "README.txt", "LICENSE.txt"] + MANUAL + ["Presets/" + f for f in PRESET_FILES])
EXPECTED_TAR = sorted(TAR_TOP + "/" + f for f in LINUX_VST3_FILES + LV2_FILES + ["install.sh", "README.txt", "LICENSE"]
                      + MANUAL + ["Presets/" + f for f in PRESET_FILES])
EXPECTED_DEB = sorted(
    ["usr/lib/vst3/" + f for f in LINUX_VST3_FILES]
    + ["usr/lib/lv2/" + f for f in LV2_FILES]
    + ["usr/share/vst3/presets/" + PRESETS_BELOW + f for f in PRESET_FILES]
    + [DOC + "copyright", DOC + "changelog.gz", "usr/share/lintian/overrides/vorn-tevran-stereo"]
    + [DOC + f for f in MANUAL])
EXPECTED_SYMBOLS = sorted(["linux/%s.vst3.so.debug" % NAME, "linux/%s.lv2.so.debug" % NAME, "windows/%s.vst3.debug" % NAME])

failures = []
checks = 0


def expect(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)
        print("  FAILED: " + what)
    return ok


def equal(actual, expected, what):
    return expect(actual == expected, "%s: got %r, expected %r" % (what, actual, expected))


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, errors="replace").stdout


def finish(name):
    print("[%s] %d checks, %d failed" % (name, checks, len(failures)))
    return 0 if checks > 0 and not failures else 1


def dist(name):
    return os.path.join(DIST, name)


def unpacked(*parts):
    return os.path.join(UNPACKED, *parts)


# -------------------------------------------------------------------------------------------------
def unpack():
    shutil.rmtree(UNPACKED, ignore_errors=True)
    os.makedirs(UNPACKED)
    with zipfile.ZipFile(dist(ZIP)) as archive:
        archive.extractall(unpacked("zip"))
    for name, folder in ((TARBALL, "tar"), (SYMBOLS, "symbols")):
        with tarfile.open(dist(name)) as archive:
            archive.extractall(unpacked(folder))
    run("dpkg-deb", "--raw-extract", dist(DEB), unpacked("deb"))
    expect(os.path.isfile(unpacked("zip", VST3_WINDOWS)), "the zip unpacked")
    expect(os.path.isfile(unpacked("tar", TAR_TOP, VST3_LINUX)), "the tarball unpacked")
    expect(os.path.isfile(unpacked("deb", "usr/lib/vst3", VST3_LINUX)), "the package unpacked")
    return finish("unpack")


def files_below(root):
    found = []
    for directory, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(directory, n), root) for n in names]
    return sorted(found)


def contents():
    # SHA256SUMS.asc is there when the release was signed with the vendor's OpenPGP key.
    present = sorted(os.listdir(DIST))
    signed = "SHA256SUMS.asc" in present
    equal(present, sorted([SETUP, ZIP, DEB, TARBALL, SYMBOLS, "SHA256SUMS"] + (["SHA256SUMS.asc"] if signed else [])),
          "the files in dist/")

    sums = {}
    with open(dist("SHA256SUMS")) as lines:
        for line in lines:
            digest, name = line.rstrip("\n").split(None, 1)
            sums[name.lstrip("*")] = digest
    equal(sorted(sums), sorted([SETUP, ZIP, DEB, TARBALL, SYMBOLS]), "the files SHA256SUMS covers")
    for name, digest in sums.items():
        with open(dist(name), "rb") as artefact:
            equal(hashlib.sha256(artefact.read()).hexdigest(), digest, "SHA256 of " + name)

    with zipfile.ZipFile(dist(ZIP)) as archive:
        equal(sorted(i.filename for i in archive.infolist() if not i.is_dir()), EXPECTED_ZIP, "files in the zip")
    with tarfile.open(dist(TARBALL)) as archive:
        members = archive.getmembers()
        equal(sorted(m.name for m in members if m.isfile()), EXPECTED_TAR, "files in the tarball")
        expect(all(m.isfile() or m.isdir() for m in members), "the tarball holds only files and folders (no links)")
        modes = {m.name: m.mode for m in members}
        equal(oct(modes.get(TAR_TOP + "/install.sh", 0)), "0o755", "install.sh is executable")
        equal({(m.uid, m.gid) for m in members}, {(0, 0)}, "owner and group of every file in the tarball (root)")
    with tarfile.open(dist(SYMBOLS)) as archive:
        equal(sorted(m.name for m in archive.getmembers() if m.isfile()), EXPECTED_SYMBOLS, "files in the symbols archive")

    listing = run("dpkg-deb", "--contents", dist(DEB))
    deb_files = sorted(line.split(None, 5)[5].lstrip("./") for line in listing.splitlines() if line.startswith("-"))
    equal(deb_files, EXPECTED_DEB, "files in the package")
    owners = {tuple(line.split()[1].split("/")) for line in listing.splitlines()}
    equal(owners, {("root", "root")}, "owner of every file in the package")
    modes = {line.split(None, 5)[5]: line.split()[0] for line in listing.splitlines()}
    expect(all(mode in ("-rw-r--r--", "drwxr-xr-x") for mode in modes.values()),
           "package files 0644 and folders 0755: %s" % sorted(set(modes.values())))

    # The three packages carry the same modules; the zip's module is the one the installer holds
    # (the installer test compares what it installed with the zip).
    for module in (VST3_LINUX, LV2_MODULE):
        tar_copy = unpacked("tar", TAR_TOP, module)
        deb_copy = unpacked("deb", "usr/lib/vst3" if module == VST3_LINUX else "usr/lib/lv2", module)
        expect(open(tar_copy, "rb").read() == open(deb_copy, "rb").read(), "the tarball's and the package's %s are the same" % module)

    # The factory presets are the ones the build made, byte for byte, in every artefact; the LV2
    # bundle's manifest lists each of its presets.
    expect(len(PRESET_FILES) >= 8, "at least eight factory presets were built: %s" % PRESET_FILES)
    for preset in PRESET_FILES:
        built = open(os.path.join(BUILT_PRESETS, "vst3", preset), "rb").read()
        for where in (unpacked("zip", "Presets", preset), unpacked("tar", TAR_TOP, "Presets", preset),
                      unpacked("deb", "usr/share/vst3/presets", PRESETS_BELOW + preset)):
            expect(os.path.isfile(where) and open(where, "rb").read() == built, "%s is the built preset" % where)
    for root in (unpacked("tar", TAR_TOP), unpacked("deb", "usr/lib/lv2")):
        with open(os.path.join(root, NAME + ".lv2", "manifest.ttl")) as text:
            manifest = text.read()
        expect("Default" in manifest, root + ": the manifest still lists the Default program")
        for ttl in LV2_PRESET_FILES:
            expect("<presets/%s>" % ttl in manifest, "%s: the LV2 manifest lists presets/%s" % (root, ttl))
            built = open(os.path.join(BUILT_PRESETS, "lv2", ttl), "rb").read()
            expect(open(os.path.join(root, NAME + ".lv2", "presets", ttl), "rb").read() == built,
                   "%s: presets/%s is the built LV2 preset" % (root, ttl))

    # One manual: the zip's, the tarball's and the package's are the same files, and not empty.
    for manual in MANUAL:
        copies = [unpacked("zip", manual), unpacked("tar", TAR_TOP, manual), unpacked("deb", DOC + manual)]
        data = [open(c, "rb").read() if os.path.isfile(c) else b"" for c in copies]
        expect(len(data[0]) > 10000 and data[1] == data[0] and data[2] == data[0],
               "%s: the same in the zip, the tarball and the package (%s bytes)" % (manual, [len(d) for d in data]))
    return finish("contents")


# -------------------------------------------------------------------------------------------------
def load_windows_file_checks():
    """The reader of version resources that the Windows module's tests use."""
    # No __pycache__ beside it: the work tree must stay clean for scripts/release.sh.
    sys.dont_write_bytecode = True
    here = os.path.dirname(os.path.abspath(__file__))
    found = importlib.util.spec_from_file_location("check_module_file", os.path.join(here, "..", "windows", "check_module_file.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def version_resource(path):
    reader = load_windows_file_checks()
    data = subprocess.run(["wrestool", "--extract", "--raw", "--type=16", path], check=True, capture_output=True).stdout
    if not expect(len(data) > 0, path + " has a version resource"):
        return None, {}
    root, _ = reader.parse_block(data, 0)
    fixed = reader.struct.unpack_from("<6I", root[2], 0)
    strings = {}
    info = reader.child(root, "StringFileInfo")
    for table in (info[3] if info else []):
        for entry in table[3]:
            strings[entry[0]] = entry[2].decode("utf-16-le").rstrip("\0")
    return (reader.version_text(fixed[2], fixed[3]), reader.version_text(fixed[4], fixed[5])), strings


def versions():
    equal(re.fullmatch(r"\d+\.\d+\.\d+", VERSION) is not None, True, "the project version %r has three numbers" % VERSION)
    four = VERSION + ".0"

    # Debian package: its control file and its changelog.
    equal(run("dpkg-deb", "--field", dist(DEB), "Version").strip(), VERSION, "the package's Version")
    equal(run("dpkg-deb", "--field", dist(DEB), "Package").strip(), "vorn-tevran-stereo", "the package's name")
    changelog = subprocess.run(["gzip", "-dc", unpacked("deb", "usr/share/doc/vorn-tevran-stereo/changelog.gz")],
                               check=True, capture_output=True, text=True).stdout
    equal(changelog.split("\n", 1)[0].split()[1], "(%s)" % VERSION, "the package changelog's newest entry")

    # The VST3 factory as JUCE 8 wrote it into the bundle from the module (hosts read this file
    # instead of loading the module).
    for where in (unpacked("tar", TAR_TOP), unpacked("deb", "usr/lib/vst3")):
        path = os.path.join(where, NAME + ".vst3/Contents/Resources/moduleinfo.json")
        with open(path) as text:
            # JUCE writes it the way Steinberg's reader takes it, with commas after the last
            # member of a list or object, which JSON proper does not allow.
            info = json.loads(re.sub(r",(\s*[}\]])", r"\1", text.read()))
        equal(info.get("Name"), NAME, path + ": Name")
        equal(info.get("Version"), VERSION, path + ": Version")
        equal(info.get("Factory Info", {}).get("Vendor"), VENDOR, path + ": factory vendor")
        classes = info.get("Classes", [])
        equal(len(classes), 2, path + ": classes")
        for c in classes:
            equal(c.get("Version"), VERSION, path + ": version of class " + c.get("Category", "?"))
            equal(c.get("Vendor"), VENDOR, path + ": vendor of class " + c.get("Category", "?"))

    # The LV2 description: JUCE writes the version's minor and micro numbers (an LV2 version has no
    # major number; the URI stands for it).
    _, minor, micro = (int(n) for n in VERSION.split("."))
    for where in (unpacked("tar", TAR_TOP), unpacked("deb", "usr/lib/lv2")):
        path = os.path.join(where, NAME + ".lv2/dsp.ttl")
        with open(path) as text:
            ttl = text.read()
        expect(("<%s>" % LV2_URI) in ttl, path + " describes " + LV2_URI)
        equal(re.findall(r"lv2:minorVersion\s+(\d+)", ttl), [str(minor)], path + ": lv2:minorVersion")
        equal(re.findall(r"lv2:microVersion\s+(\d+)", ttl), [str(micro)], path + ": lv2:microVersion")
        equal(re.findall(r'doap:revision\s+"([^"]*)"', ttl), [VERSION], path + ": doap:revision")

    # The Windows module's version resource, and the installer's own.
    fixed, strings = version_resource(unpacked("zip", VST3_WINDOWS))
    equal(fixed, (four, four), "the Windows module's fixed file and product version")
    for key in ("FileVersion", "ProductVersion"):
        equal(strings.get(key), VERSION, "the Windows module's " + key)
    equal(strings.get("CompanyName"), VENDOR, "the Windows module's CompanyName")

    fixed, strings = version_resource(dist(SETUP))
    equal(fixed, (four, four), "the installer's fixed file and product version")
    for key in ("FileVersion", "ProductVersion"):
        equal(strings.get(key), VERSION, "the installer's " + key)
    equal(strings.get("CompanyName"), VENDOR, "the installer's CompanyName")
    equal(strings.get("ProductName"), NAME, "the installer's ProductName")

    # The texts beside the bundles name the version too.
    for path in (unpacked("zip", "README.txt"), unpacked("tar", TAR_TOP, "README.txt")):
        with open(path) as text:
            expect((NAME + " " + VERSION) in text.read(), path + " names " + VERSION)
    return finish("versions")


# -------------------------------------------------------------------------------------------------
def elf_sections(path):
    return re.findall(r"\]\s+(\.\S+)", run("readelf", "-SW", path))


def stripped():
    symbols = unpacked("symbols")
    linux_modules = [
        (unpacked("tar", TAR_TOP, VST3_LINUX), os.path.join(symbols, "linux", NAME + ".vst3.so.debug"), ["GetPluginFactory", "ModuleEntry", "ModuleExit"]),
        (unpacked("tar", TAR_TOP, LV2_MODULE), os.path.join(symbols, "linux", NAME + ".lv2.so.debug"), ["lv2_descriptor", "lv2ui_descriptor"]),
    ]
    for module, debug, exports in linux_modules:
        sections = elf_sections(module)
        expect(".symtab" not in sections, module + " has no symbol table")
        expect(not any(s.startswith(".debug") for s in sections), module + " has no debug sections")
        expect(".gnu_debuglink" in sections, module + " names its symbols file")
        link = run("readelf", "--string-dump=.gnu_debuglink", module)
        expect(os.path.basename(debug) in link, module + " links to " + os.path.basename(debug))
        expect(".symtab" in elf_sections(debug), debug + " holds the symbol table")
        # Stripping keeps what the host calls, and nothing more.
        dynamic = run("nm", "-D", "--defined-only", module).split()
        equal(sorted(n for n in dynamic if not re.fullmatch(r"[0-9a-f]+|[A-Za-z]", n)), sorted(exports), module + ": exported functions")
        # GoogleTest, linked into a test program, leaves its name in the program's strings.
        with open(module, "rb") as f:
            expect(b"gtest" not in f.read(), module + " has no test code")

    module = unpacked("zip", VST3_WINDOWS)
    headers = run("x86_64-w64-mingw32-objdump", "-h", module)
    expect(".debug" not in headers, module + " has no debug sections")
    symbols_left = [line for line in run("x86_64-w64-mingw32-objdump", "-t", module).splitlines() if line.startswith("[")]
    equal(len(symbols_left), 0, module + ": entries in its symbol table")
    expect(".gnu_debuglink" in headers, module + " names its symbols file")
    debug = os.path.join(symbols, "windows", NAME + ".vst3.debug")
    expect("GetPluginFactory" in run("x86_64-w64-mingw32-nm", debug), debug + " holds the symbol table")
    return finish("stripped")


# -------------------------------------------------------------------------------------------------
# The user's manual as readers meet it, as the zip carries it (the other artefacts carry the same
# files, see contents()).
def preset_names():
    """The factory presets the build made, by name, as the LV2 manifest lists them."""
    with open(os.path.join(BUILT_PRESETS, "lv2", "manifest.ttl"), encoding="utf-8") as text:
        manifest = text.read()
    return [json.loads(label) for label in re.findall(r'rdfs:label ("(?:[^"\\]|\\.)*")', manifest)]


def manual_browser():
    # Debian's Selenium drives Debian's Chromium through Debian's chromedriver.
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1280,1024"):
        options.add_argument(argument)
    # Without its sandbox, as the manual is printed: it opens only the manual's own page, and the
    # sandbox needs root's consent or the kernel's user namespaces, which not every machine gives.
    options.add_argument("--no-sandbox")
    profile = tempfile.mkdtemp(prefix="manual-profile-")
    options.add_argument("--user-data-dir=" + profile)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})

    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
    try:
        driver.get(HTML.as_uri())
        expect(driver.execute_script("return document.readyState") == "complete", "the page loaded")
        expect(VERSION in driver.title, "the page's title names the version (%r)" % driver.title)

        pictures = driver.execute_script(
            "return Array.from(document.images).map(i => [i.alt, i.complete, i.naturalWidth, i.naturalHeight])")
        # Both arrangements of the panel and one plot per preset.
        expect(len(pictures) == 2 + len(preset_names()), "%d pictures, expected %d" % (len(pictures), 2 + len(preset_names())))
        for alt, complete, width, height in pictures:
            expect(complete and width > 0 and height > 0, "the picture '%s' decodes (%sx%s)" % (alt, width, height))
        panel = [p for p in pictures if p[0].startswith("The panel")]
        expect(len(panel) == 2 and all(p[2] == 1480 and p[3] == 660 for p in panel),
               "both panels are pictured at scale 2, 1480 x 660: %r" % panel)

        links = driver.execute_script("return Array.from(document.links).map(a => a.getAttribute('href'))")
        expect(len(links) > 10, "the page has its contents and cross references (%d links)" % len(links))
        for href in links:
            if href.startswith("#"):
                found = driver.execute_script("return document.getElementById(arguments[0]) !== null", href[1:])
                expect(found, "the link %s leads to a part of the page" % href)
            elif re.match(r"^(https?|mailto):", href):
                continue  # leaves the manual; nothing on this machine to check it against
            else:
                target = (HTML.parent / href.split("#")[0]).resolve()
                expect(target.exists(), "the link %s leads to a file beside the page" % href)

        # (A message about a picture holds the picture's whole data URI: its start says enough.)
        errors = [entry["message"][:160] for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]
        expect(not errors, "the console shows no error: %r" % errors)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return finish("manual_browser")


def manual_pdf():
    info = run("pdfinfo", str(PDF))
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    print("  %s: %d pages, %s x %s pt" % (PDF.name, pages, size.group(1), size.group(2)))
    expect(pages >= 10, "the PDF has the manual's pages (%d)" % pages)
    expect(abs(float(size.group(1)) - 595.3) < 1.0 and abs(float(size.group(2)) - 841.9) < 1.0, "the pages are A4")

    text = run("pdftotext", "-enc", "UTF-8", str(PDF), "-")
    # Words broken across lines by the layout read as one line here.
    words = " ".join(text.split())
    for name in CONTROLS:
        expect(name in words, "the PDF names the control '%s'" % name)
    for name in preset_names():
        expect(name in words, "the PDF names the preset '%s'" % name)
    expect("Version " + VERSION in words, "the PDF gives the version " + VERSION)
    expect("60 samples" in words, "the PDF gives the latency")
    return finish("manual_pdf")


def main():
    steps = {"unpack": unpack, "contents": contents, "versions": versions, "stripped": stripped,
             "manual_browser": manual_browser, "manual_pdf": manual_pdf}
    if len(sys.argv) != 2 or sys.argv[1] not in steps:
        print(__doc__)
        return 2
    return steps[sys.argv[1]]()


if __name__ == "__main__":
    sys.exit(main())
