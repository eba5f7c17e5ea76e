#!/usr/bin/env python3
"""The user's manual as readers meet it, from the unpacked artefacts:

  manual.py browser   the HTML page in headless Chromium (driven by Selenium): every picture
                      decodes, the console shows no error, every link leads somewhere that exists
  manual.py pdf       the PDF: A4 pages, and its text names every control, every factory preset
                      and the release's version

Environment: VERSION, WORK, BUILT_PRESETS (set by the CTest project; 'artefacts.py unpack' has
unpacked the artefacts into $WORK/unpacked).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

VERSION = os.environ["VERSION"]
UNPACKED = Path(os.environ["WORK"]) / "unpacked"
BUILT_PRESETS = Path(os.environ["BUILT_PRESETS"])
HTML = UNPACKED / "zip" / "VORN-Tevran-Stereo-Manual.html"
PDF = UNPACKED / "zip" / "VORN-Tevran-Stereo-Manual.pdf"

# Every control of both arrangements, as the panel labels it and as the host names it.
CONTROLS = ["GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "ANALOG HEADROOM", "MONO", "WIDTH", "RANGE",
            "Use 245F circuit", "Gain", "Separation", "Low Dimension", "High Dimension", "Analog Headroom", "Mono",
            "Width", "Range"]

failures = []
checks = 0


def expect(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)
        print("  FAILED: " + what)
    return ok


def finish(name):
    print("[%s] %d checks, %d failed" % (name, checks, len(failures)))
    return 0 if checks > 0 and not failures else 1


def preset_names():
    manifest = (BUILT_PRESETS / "lv2" / "manifest.ttl").read_text(encoding="utf-8")
    return [json.loads(label) for label in re.findall(r'rdfs:label ("(?:[^"\\]|\\.)*")', manifest)]


def browser():
    # Debian's Selenium drives Debian's Chromium through Debian's chromedriver.
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1280,1024"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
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
    return finish("browser")


def pdf():
    info = subprocess.run(["pdfinfo", str(PDF)], check=True, capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    print("  %s: %d pages, %s x %s pt" % (PDF.name, pages, size.group(1), size.group(2)))
    expect(pages >= 10, "the PDF has the manual's pages (%d)" % pages)
    expect(abs(float(size.group(1)) - 595.3) < 1.0 and abs(float(size.group(2)) - 841.9) < 1.0, "the pages are A4")

    text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(PDF), "-"], check=True, capture_output=True, text=True).stdout
    # Words broken across lines by the layout read as one line here.
    words = " ".join(text.split())
    for name in CONTROLS:
        expect(name in words, "the PDF names the control '%s'" % name)
    for name in preset_names():
        expect(name in words, "the PDF names the preset '%s'" % name)
    expect("Version " + VERSION in words, "the PDF gives the version " + VERSION)
    expect("60 samples" in words, "the PDF gives the latency")
    return finish("pdf")


if __name__ == "__main__":
    steps = {"browser": browser, "pdf": pdf}
    if len(sys.argv) != 2 or sys.argv[1] not in steps:
        print("usage: manual.py browser|pdf", file=sys.stderr)
        sys.exit(2)
    sys.exit(steps[sys.argv[1]]())
