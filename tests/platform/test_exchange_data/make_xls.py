#!/usr/bin/python3
# Writes assets.xls (and assets_xls.h, the same bytes for the test program), the small Excel 97-2003 workbook the .xls reader's test reads.
# Needs Debian's python3-xlwt. Run from this folder: /usr/bin/python3 make_xls.py
import datetime
import xlwt

book = xlwt.Workbook(encoding="utf-8")
notes = book.add_sheet("Notes")
notes.write(0, 0, "Not the data")
sheet = book.add_sheet("Assets")
date_style = xlwt.easyxf(num_format_str="mm/dd/yyyy")
stamp_style = xlwt.easyxf(num_format_str="mm/dd/yyyy hh:mm:ss")
titles = ["Asset ID", "Description", "Cost", "Placed", "Stamp"]
for col, title in enumerate(titles):
    sheet.write(0, col, title)
rows = [
    ["A-100", 'He said "no", then\tleft\nfor good', 1234.5, datetime.date(2024, 2, 29), datetime.datetime(2024, 3, 1, 13, 30, 15)],
    ["A-101", "Zo\u00eb caf\u00e9 \u20ac", 42, datetime.date(1999, 12, 31), None],
]
for r, values in enumerate(rows, start=1):
    for c, v in enumerate(values):
        if v is None:
            continue
        if isinstance(v, datetime.datetime):
            sheet.write(r, c, v, stamp_style)
        elif isinstance(v, datetime.date):
            sheet.write(r, c, v, date_style)
        else:
            sheet.write(r, c, v)
# A blank row, then one more asset: blank rows are skipped by the reader.
sheet.write(4, 0, "A-102")
sheet.write(4, 2, -0.25)
book.save("assets.xls")

# The test program carries the workbook in a header, so it runs from any folder.
data = open("assets.xls", "rb").read()
with open("assets_xls.h", "w") as out:
    out.write("#pragma once\n// assets.xls as bytes; made by make_xls.py, do not edit.\n")
    out.write("static const unsigned char kAssetsXls[] = {\n")
    for i in range(0, len(data), 16):
        out.write("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",\n")
    out.write("};\n")
