#!/usr/bin/env python3
"""Writes the demo lab's photo-book layout family: layouts/fotobuecher/ with info.xml and one
package per layout (1.zip, 2.zip, each holding layout.xml).

The catalogue entry with layoutLocation=fotobuecher points at this folder; the client reads it
from the "layouts" folder of the user's data folder (scripts/run copies it there).
Run it again after editing a layout below; unchanged layouts give unchanged files.
"""

import io
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

FAMILY = "fotobuecher"

# A fixed date keeps the packages identical from run to run (zip cannot store 1970).
STAMP = (2024, 1, 1, 0, 0, 0)


def cm(value):
    return f"{value:.2f}cm"


def image(page, number, name, left, top, width, height, z, pool=0):
    area = ET.SubElement(page, "Image", {
        "ID": str(number), "Editable": "1", "Moveable": "0", "DefaultName": "1",
        "LowestZOrder": "0", "PublishBack": "0", "FrameRows": "0", "FrameCols": "0",
        "Name": name, "Hint": "", "PoolImage": str(pool), "Modified": "0",
        "AreaNr": str(number), "Angle": "0", "TransparentColor": "-1",
    })
    ET.SubElement(area, "Position", {
        "Left": cm(left), "Top": cm(top), "Width": cm(width), "Height": cm(height),
        "Z-Index": str(z),
    })
    ET.SubElement(area, "Value", {"ImageAngle": "0"})
    ET.SubElement(area, "Crop", {"Option": "0", "Left": "0", "Top": "0", "Right": "0",
                                 "Bottom": "0"})


def text(page, number, name, line, left, top, width, height, z):
    area = ET.SubElement(page, "TextField", {
        "Name": name, "Hint": "", "Editable": "1", "Moveable": "0", "DefaultName": "1",
        "Modified": "0", "ID": str(number), "AreaNr": "0", "Angle": "0", "BgColor": "-1",
    })
    ET.SubElement(area, "Font", {
        "Editable": "1", "Color": "#000000", "Family": "Arial", "Size": "24px",
        "align": "center",
    })
    ET.SubElement(area, "Position", {
        "Left": cm(left), "Top": cm(top), "Width": cm(width), "Height": cm(height),
        "Z-Index": str(z),
    })
    ET.SubElement(ET.SubElement(area, "Value"), "Line").text = line


def layout(layout_id, name, level2, width, height):
    """A photo book with a cover (the order item's picture and a title) and one inner page."""
    root = ET.Element("Layout")
    spec = ET.SubElement(root, "Specification", {"ID": str(layout_id)})
    ET.SubElement(spec, "Position", {"Width": cm(width), "Height": cm(height)})
    ET.SubElement(spec, "Name").text = name
    ET.SubElement(spec, "Type").text = "1"
    categories = ET.SubElement(spec, "Categories")
    ET.SubElement(categories, "Level1").text = "Fotobuch"
    ET.SubElement(categories, "Level2").text = level2
    ET.SubElement(spec, "Photobook", {"CoverEditable": "1", "FirstEditable": "1",
                                      "MaxImageAreas": "0", "MaxTextAreas": "0"})
    ET.SubElement(spec, "Filename").text = "layout.xml"
    ET.SubElement(spec, "Version").text = "1"
    ET.SubElement(spec, "LayoutSpecVersion").text = "1"

    pages = ET.SubElement(root, "Pages")
    margin = 1.5
    inner = width - 2 * margin
    cover = ET.SubElement(pages, "Page", {"Nr": "1", "Width": cm(width), "Height": cm(height)})
    image(cover, 1, "Titelbild", margin, margin, inner, height * 0.7, 1, pool=1)
    text(cover, 2, "Titel", "Mein Fotobuch", margin, height * 0.7 + 2 * margin, inner, 3.0, 2)
    page = ET.SubElement(pages, "Page", {"Nr": "2", "Width": cm(width), "Height": cm(height)})
    half = (height - 3 * margin) / 2
    image(page, 3, "Bild oben", margin, margin, inner, half, 1)
    image(page, 4, "Bild unten", margin, 2 * margin + half, inner, half, 2)

    return document(root)


def document(root):
    ET.indent(root)
    out = io.BytesIO()
    ET.ElementTree(root).write(out, encoding="UTF-8", xml_declaration=False)
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + out.getvalue() + b"\n"


def package(path, content):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        entry = zipfile.ZipInfo("layout.xml", STAMP)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        archive.writestr(entry, content)


def layout_list(entries):
    root = ET.Element("DATA")
    listed = ET.SubElement(root, "LayoutList")
    for layout_id, size in entries:
        ET.SubElement(listed, "Layout", {
            "PRODID": FAMILY, "Version": "1", "ID": str(layout_id), "Size": str(size),
            "Removed": "0", "LayoutSpecVersion": "1",
        })
    return document(root)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "layouts", FAMILY)
    os.makedirs(folder, exist_ok=True)
    books = [
        (1, "Fotobuch A4 Hochformat", "A4 Hochformat", 21.0, 29.7),
        (2, "Fotobuch Quadratisch 20 x 20", "Quadratisch 20 x 20", 20.0, 20.0),
    ]
    entries = []
    for layout_id, name, level2, width, height in books:
        path = os.path.join(folder, f"{layout_id}.zip")
        package(path, layout(layout_id, name, level2, width, height))
        entries.append((layout_id, os.path.getsize(path)))
    with open(os.path.join(folder, "info.xml"), "wb") as listing:
        listing.write(layout_list(entries))
    print(f"wrote {folder}: info.xml, " + ", ".join(f"{i}.zip" for i, _ in entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
