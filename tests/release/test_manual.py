"""The user's manual as readers meet it, as the zip carries it (every artefact carries the same two
files, see test_release_folder): the page in a browser, and the PDF read back."""

import json
import os
import re
import shutil
import tempfile
import unittest

from release_support import MANUAL, VERSION, run, unpacked

HTML = unpacked("zip", MANUAL[0])
PDF = unpacked("zip", MANUAL[1])
# Every control of both arrangements, as the panel labels it and as the host names it.
CONTROLS = ["GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "ANALOG HEADROOM", "MONO", "WIDTH", "RANGE",
            "Use 245F circuit", "Gain", "Separation", "Low Dimension", "High Dimension", "Analog Headroom", "Mono",
            "Width", "Range"]


def preset_names():
    """The factory presets the build made, by name, as the LV2 manifest lists them."""
    with open(os.path.join(os.environ["BUILT_PRESETS"], "lv2", "manifest.ttl"), encoding="utf-8") as text:
        manifest = text.read()
    return [json.loads(label) for label in re.findall(r'rdfs:label ("(?:[^"\\]|\\.)*")', manifest)]


class ManualInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Debian's Selenium drives Debian's Chromium through Debian's chromedriver.
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1280,1024"):
            options.add_argument(argument)
        # Without its sandbox, as the manual is printed: it opens only the manual's own page, and
        # the sandbox needs root's consent or the kernel's user namespaces, which not every machine
        # gives.
        options.add_argument("--no-sandbox")
        cls.profile = tempfile.mkdtemp(prefix="manual-profile-")
        options.add_argument("--user-data-dir=" + cls.profile)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
        cls.driver.get(HTML.as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def test_the_page_loads_and_names_the_version(self):
        self.assertEqual(self.driver.execute_script("return document.readyState"), "complete")
        self.assertIn(VERSION, self.driver.title)

    def test_every_picture_decodes_and_the_panels_are_at_scale_2(self):
        pictures = self.driver.execute_script(
            "return Array.from(document.images).map(i => [i.alt, i.complete, i.naturalWidth, i.naturalHeight])")
        # Both arrangements of the panel and one plot per preset.
        self.assertEqual(len(pictures), 2 + len(preset_names()))
        for alt, complete, width, height in pictures:
            self.assertTrue(complete and width > 0 and height > 0, "the picture '%s' decodes (%sx%s)" % (alt, width, height))
        panels = [(p[2], p[3]) for p in pictures if p[0].startswith("The panel")]
        self.assertEqual(panels, [(1480, 660)] * 2, "both panels, 1480 x 660")

    def test_every_link_leads_somewhere_that_exists(self):
        links = self.driver.execute_script("return Array.from(document.links).map(a => a.getAttribute('href'))")
        self.assertGreater(len(links), 10, "the page has its contents and cross references")
        for href in links:
            if href.startswith("#"):
                found = self.driver.execute_script("return document.getElementById(arguments[0]) !== null", href[1:])
                self.assertTrue(found, "the link %s leads to a part of the page" % href)
            elif not re.match(r"^(https?|mailto):", href):
                # (Links that leave the manual have nothing on this machine to be checked against.)
                self.assertTrue((HTML.parent / href.split("#")[0]).resolve().exists(), "the link %s leads to a file beside the page" % href)

    def test_the_console_shows_no_error(self):
        # (A message about a picture holds the picture's whole data URI: its start says enough.)
        errors = [entry["message"][:160] for entry in self.driver.get_log("browser") if entry.get("level") == "SEVERE"]
        self.assertEqual(errors, [])


class ManualAsPdf(unittest.TestCase):
    def test_a4_pages_that_name_every_control_preset_the_version_and_the_latency(self):
        info = run("pdfinfo", PDF)
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        width, height = (float(v) for v in re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M).groups())
        print("%s: %d pages, %s x %s pt" % (PDF.name, pages, width, height))
        self.assertGreaterEqual(pages, 10, "the manual's pages")
        self.assertAlmostEqual(width, 595.3, delta=1.0, msg="A4")
        self.assertAlmostEqual(height, 841.9, delta=1.0, msg="A4")
        # Words broken across lines by the layout read as one line here.
        words = " ".join(run("pdftotext", "-enc", "UTF-8", PDF, "-").split())
        for name in CONTROLS + preset_names():
            with self.subTest(name):
                self.assertIn(name, words)
        self.assertIn("Version " + VERSION, words)
        self.assertIn("60 samples", words, "the latency")


if __name__ == "__main__":
    unittest.main()
