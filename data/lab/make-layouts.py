#!/usr/bin/env python3
"""Writes the demo lab's layout families below layouts/: per family info.xml and one package per
layout (<ID>.zip holding layout.xml).

fotobuecher: 1.zip a 24-page A4 photo book with a cover, 2.zip a square photo book.
kalender:    3.zip a wall calendar for 2027 (a cover and twelve months).
karten:      4.zip a folded greeting card (four pages).

The layout XML is written exactly as the program writes layouts (one line, CRLF, every element
and attribute in the writer's order), so that reading a package and writing it again gives the
same bytes; tests/templates/TestDemoLayouts.cpp checks that against golden files.

The catalogue entry with layoutLocation=fotobuecher points at that family; the client reads the
families from the "layouts" folder of the user's data folder (scripts/run copies them there).
Run it again after editing a layout below; unchanged layouts give unchanged files.
"""

import io
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

# A fixed date keeps the packages identical from run to run (zip cannot store 1970).
STAMP = (2024, 1, 1, 0, 0, 0)

FONT = "DejaVu Sans"  # installed with the build dependencies: renders alike on every machine
YEAR = 2027
MONTHS = ["Januar", "Februar", "M\u00e4rz", "April", "Mai", "Juni", "Juli", "August",
          "September", "Oktober", "November", "Dezember"]


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def stored(text):
    """Texts are kept with "{" for "<" and "}" for ">"."""
    return text.replace("<", "{").replace(">", "}")


def cm(value):
    return f"{value:.2f}cm"


def colour(red, green, blue):
    """A layout colour integer, 0x00BBGGRR."""
    return red | (green << 8) | (blue << 16)


class Element:
    def __init__(self, name, attributes=(), text=""):
        self.name = name
        self.attributes = list(attributes)
        self.text = text
        self.children = []

    def add(self, name, attributes=(), text=""):
        child = Element(name, attributes, text)
        self.children.append(child)
        return child

    def write(self, out):
        out.append("<" + self.name)
        for key, value in self.attributes:
            out.append(f' {key}="{escape(str(value))}"')
        out.append(">")
        for child in self.children:
            child.write(out)
        out.append(escape(self.text) + f"</{self.name}>")


class Layout:
    """Areas are numbered in stacking order as the writer numbers them: every page's own
    settings count as an area before the areas of that page."""

    def __init__(self, layout_id, name, categories, width, height, cover=False):
        self.root = Element("Layout")
        spec = self.root.add("Specification", [("ID", layout_id)])
        spec.add("Position", [("Width", cm(width)), ("Height", cm(height))])
        spec.add("Name", text=name)
        spec.add("Type", text="1")
        spec.add("LayoutType", text="0")
        spec.add("Wizard", text="0")
        levels = spec.add("Categories")
        for number, category in enumerate(categories, 1):
            levels.add(f"Level{number}", text=category)
        spines = spec.add("SpineWidths")
        for count in range(16, 97, 8):
            spines.add("Item", [("Count", count), ("Size", "0")])
        margin = cm(1.5 if cover else 0)
        spec.add("PhotobookCoverSize", [("Left", margin), ("Top", margin), ("Right", margin),
                                        ("Bottom", margin)])
        flag = "1" if cover else "0"
        spec.add("Photobook", [("CoverEditable", flag), ("FirstEditable", flag),
                               ("MaxImageAreas", "0"), ("MaxTextAreas", "0")])
        spec.add("Filename", text="layout.xml")
        spec.add("Version", text="1")
        spec.add("Zoom", text="1")
        spec.add("Bgcolor", text=str(colour(255, 255, 255)))
        spec.add("RealPagesOnPage", text="0")
        self.pages = self.root.add("Pages")
        self.width = width
        self.height = height
        self.z = 0
        self.number = 0  # area numbers link a text area to its picture

    def page(self):
        self.z += 1
        number = len(self.pages.children) + 1
        return self.pages.add("Page", [("Nr", number), ("Width", cm(self.width)),
                                       ("Height", cm(self.height))])

    def background(self, page, rgb, publish_back):
        self.z += 1
        area = page.add("Image", [
            ("ID", "0"), ("Editable", "0"), ("Moveable", "0"), ("DefaultName", "1"),
            ("LowestZOrder", "1"), ("PublishBack", "1" if publish_back else "0"),
            ("FrameRows", "0"), ("FrameCols", "0"), ("Name", "Hintergrund"), ("Hint", ""),
            ("PoolImage", "0"), ("Modified", "0"), ("AreaNr", "0"), ("Angle", "0"),
            ("TransparentColor", "-1")])
        area.add("Position", [("Left", cm(0)), ("Top", cm(0)), ("Height", cm(self.height)),
                              ("Width", cm(self.width)), ("Color", colour(*rgb)),
                              ("Z-Index", "0")])
        self.picture_value(area)

    def image(self, page, name, left, top, width, height, pool=0):
        self.z += 1
        self.number += 1
        area = page.add("Image", [
            ("ID", self.number), ("Editable", "1"), ("Moveable", "0"), ("DefaultName", "1"),
            ("LowestZOrder", "0"), ("PublishBack", "1"), ("FrameRows", "0"),
            ("FrameCols", "0"), ("Name", name), ("Hint", ""), ("PoolImage", pool),
            ("Modified", "0"), ("AreaNr", self.number), ("Angle", "0"),
            ("TransparentColor", "-1")])
        area.add("Position", [("Left", cm(left)), ("Top", cm(top)), ("Height", cm(height)),
                              ("Width", cm(width)), ("Z-Index", self.z)])
        self.picture_value(area)
        return self.number

    @staticmethod
    def picture_value(area):
        area.add("Value", [("ImageAngle", "0")])
        area.add("TmpValue")
        area.add("Crop", [("Option", "0"), ("Left", "0"), ("Top", "0"), ("Right", "0"),
                          ("Bottom", "0")])

    def text(self, page, name, lines, left, top, width, height, size, area_nr=0,
             rgb=(0, 0, 0), align="center", bold=False, middle=False):
        self.z += 1
        self.number += 1
        area = page.add("TextField", [
            ("Name", name), ("Hint", ""), ("Editable", "1"), ("Moveable", "0"),
            ("DefaultName", "1"), ("Modified", "0"), ("ID", self.number),
            ("AreaNr", area_nr), ("Angle", "0"), ("BgColor", "-1")])
        font = [("Editable", "1"), ("Color", "#%02X%02X%02X" % rgb), ("Family", FONT),
                ("Size", f"{size}px"), ("align", align)]
        if middle:
            font.append(("alignVertical", "center"))
        if bold:
            font.append(("Weight", "800"))
        area.add("Font", font)
        area.add("Position", [("Left", cm(left)), ("Top", cm(top)), ("Width", cm(width)),
                              ("Height", cm(height)), ("Z-Index", self.z)])
        value = area.add("Value")
        for line in lines:
            value.add("Line", text=stored(line))

    def line(self, page, left, top, width, rgb, line_width=0.05):
        self.z += 1
        area = page.add("Line", [
            ("Editable", "0"), ("Moveable", "0"), ("DefaultName", "1"),
            ("Color", colour(*rgb)), ("BgColor", colour(*rgb)), ("Angle", "0"),
            ("LineArrow1", "0"), ("LineArrow2", "0"), ("LineWidth", cm(line_width)),
            ("LineDirection", "3"), ("Transparent", "1")])
        area.add("Position", [("Left", cm(left)), ("Top", cm(top)), ("Width", cm(width)),
                              ("Height", cm(0.2)), ("Z-Index", self.z)])

    def rectangle(self, page, left, top, width, height, rgb, line_width=0.1):
        self.z += 1
        area = page.add("Rectangle", [
            ("Editable", "0"), ("Moveable", "0"), ("DefaultName", "1"),
            ("Color", colour(*rgb)), ("BgColor", colour(255, 255, 255)), ("Angle", "0"),
            ("LineArrow1", "0"), ("LineArrow2", "0"), ("LineWidth", cm(line_width)),
            ("LineDirection", "0"), ("Transparent", "1")])
        area.add("Position", [("Left", cm(left)), ("Top", cm(top)), ("Width", cm(width)),
                              ("Height", cm(height)), ("Z-Index", self.z)])

    def bytes(self):
        out = []
        self.root.write(out)
        text = '<?xml version="1.0" encoding="UTF-8"?>\n' + "".join(out) + "\n"
        return text.replace("\n", "\r\n").encode("utf-8")


NAVY = (31, 45, 84)
CREAM = (250, 246, 236)
GREY = (90, 90, 90)
WHITE = (255, 255, 255)


def photo_book(layout_id, name, level2, width, height, inner_pages):
    """A cover (the order item's picture and a title on a dark background) and inner pages on a
    light background that the first inner page publishes to the rest."""
    book = Layout(layout_id, name, ["Fotobuch", level2], width, height, cover=True)
    margin = 1.5
    inner = round(width - 2 * margin, 2)
    cover = book.page()
    book.background(cover, NAVY, publish_back=False)
    picture_height = round(height * 0.62, 2)
    number = book.image(cover, "Titelbild", margin, margin, inner, picture_height, pool=1)
    book.text(cover, "Titel", ["Mein Fotobuch"], margin, round(picture_height + 2.5, 2), inner,
              2.5, 28, rgb=WHITE, bold=True, middle=True)
    book.text(cover, "Untertitel", ["<Pages> Seiten"], margin, round(picture_height + 5.2, 2),
              inner, 1.5, 14, area_nr=number, rgb=WHITE, middle=True)

    footer = round(height - 1.6, 2)
    for page_number in range(2, inner_pages + 2):
        page = book.page()
        if page_number == 2:
            book.background(page, CREAM, publish_back=True)
        style = page_number % 3
        if style == 0:
            # One picture across the page with a caption below.
            tall = round(height - 2 * margin - 3.5, 2)
            number = book.image(page, "Bild", margin, margin, inner, tall)
            book.text(page, "Bildtext", ["Bildtext"], margin, round(margin + tall + 0.3, 2),
                      inner, 1.2, 14, area_nr=number, rgb=GREY)
        elif style == 1:
            # Two pictures, one above the other.
            half = round((height - 3 * margin - 1.5) / 2, 2)
            book.image(page, "Bild oben", margin, margin, inner, half)
            book.image(page, "Bild unten", margin, round(2 * margin + half, 2), inner, half)
        else:
            # Four pictures in a grid under a heading.
            book.text(page, "\u00dcberschrift", ["Unterwegs"], margin, margin, inner, 1.5, 20,
                      rgb=NAVY, align="left", bold=True)
            gap = 0.5
            cell_width = round((inner - gap) / 2, 2)
            top = margin + 2.0
            cell_height = round((height - top - margin - 1.5 - gap) / 2, 2)
            for row in range(2):
                for column in range(2):
                    book.image(page, "Bild", round(margin + column * (cell_width + gap), 2),
                               round(top + row * (cell_height + gap), 2), cell_width,
                               cell_height)
        book.line(page, margin, round(footer - 0.3, 2), inner, GREY)
        book.text(page, "Seitenzahl", ["<Page>"], margin, footer, inner, 1.0, 10, rgb=GREY)
    return book.bytes()


def wall_calendar(layout_id):
    """A cover and twelve months, each a picture above the month's name and its day cells."""
    width, height = 29.7, 42.0
    calendar = Layout(layout_id, f"Wandkalender A3 {YEAR}", ["Kalender", "Wandkalender A3"],
                      width, height)
    margin = 1.5
    inner = round(width - 2 * margin, 2)
    cover = calendar.page()
    calendar.background(cover, CREAM, publish_back=True)
    calendar.image(cover, "Titelbild", margin, margin, inner, 30.0, pool=1)
    calendar.text(cover, "Titel", [f"Kalender {YEAR}"], margin, 33.0, inner, 3.0, 40, rgb=NAVY,
                  bold=True, middle=True)
    for month in range(1, 13):
        page = calendar.page()
        number = calendar.image(page, MONTHS[month - 1], margin, margin, inner, 26.0)
        calendar.text(page, "Monat", [f"{MONTHS[month - 1]} {YEAR}"], margin, 28.5, inner, 2.0,
                      28, area_nr=number, rgb=NAVY, bold=True)
        calendar.rectangle(page, margin, 31.0, inner, 2.0, GREY, 0.05)
        calendar.text(page, "Kalendarium", [f"<Month.{month:02d}.{YEAR}>"], 2.0, 31.4,
                      round(inner - 1.0, 2), 1.2, 14, rgb=GREY, align="left")
    return calendar.bytes()


def greeting_card(layout_id):
    """A folded card: the front, the inside left and right, the back."""
    width, height = 10.5, 14.8
    card = Layout(layout_id, "Klappkarte A6", ["Karten", "Klappkarte A6"], width, height)
    front = card.page()
    card.background(front, WHITE, publish_back=True)
    number = card.image(front, "Vorderseite", 1.0, 1.0, 8.5, 9.5, pool=1)
    card.text(front, "Gru\u00df", ["Herzliche Gr\u00fc\u00dfe"], 1.0, 11.2, 8.5, 2.0, 16,
              area_nr=number, rgb=NAVY, bold=True, middle=True)
    inside_left = card.page()
    card.text(inside_left, "Text", ["Liebe Anna,", "", "alles Gute und bis bald!"], 1.0, 2.0,
              8.5, 10.0, 12, align="left")
    inside_right = card.page()
    card.image(inside_right, "Innenbild", 1.0, 1.0, 8.5, 8.5)
    card.text(inside_right, "Unterschrift", ["Dein Ben"], 1.0, 10.5, 8.5, 1.5, 14,
              align="right")
    back = card.page()
    card.line(back, 2.0, 12.0, 6.5, GREY)
    card.text(back, "R\u00fcckseite", ["Gedruckt im Ovo Demo-Labor"], 1.0, 12.5, 8.5, 1.0, 8,
              rgb=GREY)
    return card.bytes()


def package(path, content):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        entry = zipfile.ZipInfo("layout.xml", STAMP)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        archive.writestr(entry, content)


def layout_list(family, entries):
    root = ET.Element("DATA")
    listed = ET.SubElement(root, "LayoutList")
    for layout_id, size in entries:
        ET.SubElement(listed, "Layout", {
            "PRODID": family, "Version": "1", "ID": str(layout_id), "Size": str(size),
            "Removed": "0", "LayoutSpecVersion": "1",
        })
    ET.indent(root)
    out = io.BytesIO()
    ET.ElementTree(root).write(out, encoding="UTF-8", xml_declaration=False)
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + out.getvalue() + b"\n"


FAMILIES = {
    "fotobuecher": [
        (1, lambda: photo_book(1, "Fotobuch A4 Hochformat", "A4 Hochformat", 21.0, 29.7, 23)),
        (2, lambda: photo_book(2, "Fotobuch Quadratisch 20 x 20", "Quadratisch 20 x 20", 20.0,
                               20.0, 1)),
    ],
    "kalender": [(3, lambda: wall_calendar(3))],
    "karten": [(4, lambda: greeting_card(4))],
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for family, layouts in FAMILIES.items():
        folder = os.path.join(here, "layouts", family)
        os.makedirs(folder, exist_ok=True)
        entries = []
        for layout_id, make in layouts:
            path = os.path.join(folder, f"{layout_id}.zip")
            package(path, make())
            entries.append((layout_id, os.path.getsize(path)))
        with open(os.path.join(folder, "info.xml"), "wb") as listing:
            listing.write(layout_list(family, entries))
        print(f"wrote {folder}: info.xml, " + ", ".join(f"{i}.zip" for i, _ in entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
