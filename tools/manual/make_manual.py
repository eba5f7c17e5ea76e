#!/usr/bin/env python3
"""Makes the user's manual from its Markdown source and from the built plug-in itself.

Every picture and figure comes from the plug-in as a host sees it: tevran-render loads the VST3
module, describes it (name, vendor, version, latency, each parameter's texts: range, default),
pictures its window in both arrangements at the host scale 2, and draws the phase response of
each factory preset from the module's own impulse response. The presets' names and descriptions
are read from the preset files the build wrote through the plug-in.

The Markdown (docs/manual.md) holds the words; {{...}} marks where a figure of the plug-in goes.
cmark-gfm turns it into HTML, which becomes one page with its pictures and stylesheet inside, and
headless Chromium prints that page to an A4 PDF.

Usage: make_manual.py --render TEVRAN_RENDER --plugin VST3_BUNDLE --presets PRESET_FOLDER
                      --source DOCS_FOLDER --output FOLDER --name NAME [--chromium PATH]

NAME is the manual's file name without its extension: the page is NAME.html, the print NAME.pdf.
"""

import argparse
import base64
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path



class Failure(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(str(c) for c in command)} failed ({result.returncode}):\n{result.stdout}")
    return result.stdout


def read_vst3_preset(path):
    """The meta information of a .vstpreset: its chunk list names an 'Info' chunk holding XML."""
    data = path.read_bytes()
    if len(data) < 48 or data[:4] != b"VST3":
        raise Failure(f"{path} is not a VST3 preset file")
    (list_offset,) = struct.unpack_from("<q", data, 40)
    if data[list_offset:list_offset + 4] != b"List":
        raise Failure(f"{path} has no chunk list")
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    for index in range(count):
        chunk_id, offset, size = struct.unpack_from("<4sqq", data, list_offset + 8 + index * 20)
        if chunk_id == b"Info":
            root = ElementTree.fromstring(data[offset:offset + size])
            return {attribute.get("id"): attribute.get("value") for attribute in root.iter("Attr")}
    raise Failure(f"{path} carries no meta information")


def preset_order(presets_folder):
    """The presets in the order of the plug-in's table, as the LV2 manifest lists them."""
    manifest = (presets_folder / "lv2" / "manifest.ttl").read_text(encoding="utf-8")
    labels = [json.loads(label) for label in re.findall(r'rdfs:label ("(?:[^"\\]|\\.)*")', manifest)]
    uri = re.search(r"lv2:appliesTo <([^>]+)>", manifest)
    return labels, uri.group(1) if uri else None


def slug(text):
    text = re.sub(r"<[^>]+>", "", html.unescape(text)).lower()
    return re.sub(r"[^a-z0-9]+", "-", text).strip("-")


def with_unit(parameter, text):
    return f"{text} {parameter['label']}" if parameter["label"] else text


class Manual:
    def __init__(self, arguments):
        self.render = Path(arguments.render).resolve()
        self.plugin = Path(arguments.plugin).resolve()
        self.presets_folder = Path(arguments.presets).resolve()
        self.source = Path(arguments.source).resolve()
        self.output = Path(arguments.output).resolve()
        self.name = arguments.name
        self.chromium = arguments.chromium
        self.work = self.output / "work"
        self.images = self.work / "images"

    # ---- what the plug-in says of itself ------------------------------------------------------
    def tevran_render(self, name, *options):
        description = self.work / f"{name}.json"
        run([self.render, "--plugin", self.plugin, "--no-render", "--quiet", "--describe", description, *options],
            cwd=self.work)
        return json.loads(description.read_text(encoding="utf-8"))

    def gather(self):
        shutil.rmtree(self.work, ignore_errors=True)
        self.images.mkdir(parents=True)

        self.host = self.tevran_render("host", "--screenshot", self.images / "panel-245f.png", "--scale", "2")
        # Each circuit's panel: the controls it shows, in the plug-in's reading order. A new
        # instance runs the newest circuit; the other is the legacy one, which old projects run.
        self.parameters = {p["id"]: p for p in self.host["parameters"]}
        self.circuits = {c["name"]: c for c in self.host["circuits"]}
        self.panel = {name: c["panel"] for name, c in self.circuits.items()}
        unknown = [i for ids in self.panel.values() for i in ids if i not in self.parameters]
        if unknown or self.host["circuit"] not in self.circuits or len(self.circuits) != 2:
            raise Failure(f"the plug-in describes its circuits and panels in a way the manual cannot show: {self.host['circuits']}")
        self.legacy_circuit = next(name for name in self.circuits if name != self.host["circuit"])

        order, self.lv2_uri = preset_order(self.presets_folder)
        files = {}
        for path in sorted((self.presets_folder / "vst3").glob("*.vstpreset")):
            info = read_vst3_preset(path)
            files[info.get("Name")] = (path, info)
        if not order or set(order) != set(files):
            raise Failure(f"the VST3 presets {sorted(files)} are not those of the LV2 manifest {order}")

        self.presets = []
        for index, name in enumerate(order):
            path, info = files[name]
            image = self.images / f"preset-{index + 1:02d}.png"
            described = self.tevran_render(f"preset-{index + 1:02d}", "--preset", path, "--plot", image)
            self.presets.append({"name": name, "description": info.get("MediaComment", ""), "image": image,
                                 "circuit": described["circuit"],
                                 "values": {p["id"]: p["value"] for p in described["parameters"]}})

        # The legacy arrangement, as a project of the earlier circuit opens it: the legacy preset
        # that holds the factory settings, or else the first legacy preset.
        legacy = [p for p in self.presets if p["circuit"] == self.legacy_circuit]
        if not legacy:
            raise Failure("no factory preset runs the legacy circuit, so the legacy panel cannot be shown")
        factory = [p for p in legacy if all(p["values"][i] == self.parameters[i]["default"] for i in self.parameters)]
        chosen = (factory or legacy)[0]
        described = self.tevran_render("legacy", "--preset", files[chosen["name"]][0],
                                       "--screenshot", self.images / "panel-legacy.png", "--scale", "2")
        if described["circuit"] != self.legacy_circuit:
            raise Failure(f"the preset {chosen['name']} does not run the legacy circuit")

        with open(self.images / "panel-245f.png", "rb") as png:
            width, height = struct.unpack(">II", png.read(24)[16:24])
        self.window = (width // 2, height // 2)

    # ---- the Markdown with the plug-in's figures ---------------------------------------------
    def controls_table(self, arrangement):
        rows = ["| Control | Range | Factory setting |", "|---|---|---|"]
        for identifier in self.panel[arrangement]:
            p = self.parameters[identifier]
            if p["switch"]:
                span = f"{p['minimum']} / {p['maximum']}"
            else:
                span = f"{with_unit(p, p['minimum'])} to {with_unit(p, p['maximum'])}"
            rows.append(f"| {p['name']} | {span} | {with_unit(p, p['default'])} |")
        return "\n".join(rows)

    def preset_section(self):
        lines = []
        for preset in self.presets:
            ids = self.panel[preset["circuit"]]
            circuit = f"{preset['circuit']} circuit"
            settings = ", ".join(f"{self.parameters[i]['name']} {with_unit(self.parameters[i], preset['values'][i])}" for i in ids)
            lines += [f"### {preset['name']}", "",
                      f"{preset['description']}", "",
                      f"*{circuit}:* {settings}.", "",
                      f"![Phase response of the preset {preset['name']}](images/{preset['image'].name})", ""]
        return "\n".join(lines)

    def substitute(self, markdown):
        latency = int(self.host["latencySamples"])
        simple = {
            "name": self.host["name"], "vendor": self.host["vendor"], "version": self.host["version"],
            "latency": str(latency), "presets": self.preset_section(), "preset-count": str(len(self.presets)),
            "window-width": str(self.window[0]), "window-height": str(self.window[1]),
            "lv2-uri": self.lv2_uri or "",
            "parameter-names": ", ".join(p["name"] for p in self.host["parameters"]),
            # Written once the headings have their anchors (html_page).
            "contents": "{{contents}}",
        }

        def value(match):
            key, _, argument = match.group(1).partition(":")
            if key in ("min", "max", "default", "name") and argument in self.parameters:
                p = self.parameters[argument]
                if key == "name":
                    return p["name"]
                return with_unit(p, p[{"min": "minimum", "max": "maximum", "default": "default"}[key]])
            if key == "latency-ms" and argument.isdigit():
                return f"{1000.0 * latency / int(argument):.2f}"
            if key == "controls" and argument in self.panel:
                return self.controls_table(argument)
            if match.group(1) in simple:
                return simple[match.group(1)]
            raise Failure(f"docs/manual.md: no figure of the plug-in is called {{{{{match.group(1)}}}}}")

        return re.sub(r"\{\{([^{}]+)\}\}", value, markdown)

    # ---- HTML and PDF ---------------------------------------------------------------------------
    def html_page(self, markdown):
        body = run(["cmark-gfm", "--extension", "table", "--extension", "autolink", "--validate-utf8"],
                   input=markdown)

        # Headings get the anchors that the contents and the cross references point at.
        headings = []

        def anchor(match):
            level, text = match.group(1), match.group(2)
            identifier = slug(text)
            if any(identifier == h[1] for h in headings):
                raise Failure(f"two headings give the anchor #{identifier}")
            headings.append((int(level), identifier, text))
            return f'<h{level} id="{identifier}">{text}</h{level}>'

        body = re.sub(r"<h([1-3])>(.*?)</h\1>", anchor, body)

        contents = ["<ol class=\"contents\">"]
        for level, identifier, text in headings:
            if level == 2 and identifier != "contents":
                contents.append(f'<li><a href="#{identifier}">{text}</a></li>')
        contents.append("</ol>")
        body = body.replace("<p>{{contents}}</p>", "\n".join(contents))

        for target in re.findall(r'href="#([^"]*)"', body):
            if not any(target == h[1] for h in headings):
                raise Failure(f"docs/manual.md links to #{target}, which is no heading")

        # The pictures go into the page itself, so that it is one file wherever it is copied.
        def embed(match):
            picture = self.work / match.group(1)
            if not picture.is_file():
                raise Failure(f"docs/manual.md shows {match.group(1)}, which was not made")
            return 'src="data:image/png;base64,' + base64.b64encode(picture.read_bytes()).decode("ascii") + '"'

        body = re.sub(r'src="(images/[^"]+\.png)"', embed, body)
        if re.search(r'<img (?![^>]*src="data:)', body):
            raise Failure("docs/manual.md shows a picture that is not one the manual makes")

        style = (self.source / "manual.css").read_text(encoding="utf-8")
        title = f"{self.host['name']} {self.host['version']}: User Manual"
        return (f"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                f"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                f"<title>{html.escape(title)}</title>\n<style>\n{style}</style>\n</head>\n"
                f"<body>\n<main>\n{body}</main>\n</body>\n</html>\n")

    def print_pdf(self, page, pdf):
        chromium = self.chromium or shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            raise Failure("no Chromium to print the PDF with (Debian's package chromium)")
        with tempfile.TemporaryDirectory() as profile:
            command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-extensions",
                       f"--user-data-dir={profile}", "--no-pdf-header-footer", "--run-all-compositor-stages-before-draw",
                       f"--print-to-pdf={pdf}", page.as_uri()]
            # Without its sandbox: it opens only this page, written here, with no script and
            # nothing from the network; the sandbox needs root's consent or the kernel's user
            # namespaces, which build machines (and containers) do not all give.
            command.insert(1, "--no-sandbox")
            run(command)
        if not pdf.is_file() or pdf.read_bytes()[:5] != b"%PDF-":
            raise Failure("Chromium printed no PDF")
        self.date_pdf(pdf)

    @staticmethod
    def date_pdf(pdf):
        """Chromium writes the time of printing into the PDF's information (its creation and
        modification dates), the only bytes that differ between two prints of the page. A release
        dates it with the commit's time (SOURCE_DATE_EPOCH), so that two builds give the same file;
        the date keeps its length, so the offsets the file's cross-reference table holds stay true."""
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        if not epoch:
            return
        stamp = time.strftime("D:%Y%m%d%H%M%S+00'00'", time.gmtime(int(epoch))).encode()
        data = pdf.read_bytes()
        dated, count = re.subn(rb"(/(?:CreationDate|ModDate) \()D:\d{14}[^)]*(\))",
                               lambda match: match.group(1) + stamp + match.group(2), data)
        if count != 2 or len(dated) != len(data):
            raise Failure("the PDF Chromium printed does not carry its two dates as expected")
        pdf.write_bytes(dated)

    def make(self):
        self.output.mkdir(parents=True, exist_ok=True)
        self.gather()
        markdown = self.substitute((self.source / "manual.md").read_text(encoding="utf-8"))
        (self.work / "manual.md").write_text(markdown, encoding="utf-8")
        page = self.output / (self.name + ".html")
        pdf = self.output / (self.name + ".pdf")
        page.write_text(self.html_page(markdown), encoding="utf-8")
        self.print_pdf(page, pdf)
        print(f"Manual of {self.host['name']} {self.host['version']}: {page}, {pdf}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("render", "plugin", "presets", "source", "output", "name"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--chromium")
    try:
        Manual(parser.parse_args()).make()
    except (Failure, OSError, ValueError, KeyError) as failure:
        print(f"make_manual.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
