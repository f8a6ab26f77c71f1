#!/usr/bin/python3
# Writes assets.xls, the Excel 97-2003 workbook the data import's tests read: a title row with
# the import fields' captions and three assets (a date, an amount, a blank row between them).
# Needs Debian's python3-xlwt. Run from this folder: /usr/bin/python3 make_import_xls.py
import datetime
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Assets")
date_style = xlwt.easyxf(num_format_str="mm/dd/yyyy")
titles = ["Asset ID", "Description", "Service Date", "Tax Book; Cost", "Tax Book; Depreciation Method",
          "Tax Book; Useful Life"]
for col, title in enumerate(titles):
    sheet.write(0, col, title)
rows = [
    ["XLS-1", "Forklift", datetime.date(2024, 3, 15), 18250.75, "200DB", 7],
    ["XLS-2", "Caf\u00e9 counter", datetime.date(2024, 6, 1), 4200, "SL", 10],
    None,
    [1003, "Numbered asset", datetime.date(2023, 12, 31), 999.99, "150DB", 5],
]
r = 1
for values in rows:
    if values is not None:
        for c, v in enumerate(values):
            if isinstance(v, datetime.date):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    r += 1
book.save("assets.xls")
