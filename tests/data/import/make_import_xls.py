#!/usr/bin/python3
# Writes assets.xls and records.xls, the Excel 97-2003 workbooks the data import's tests read; assets.xls has a title row with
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

# records.xls: the asset import's workbook with a sound row, a row with an unknown method and a
# row repeating the first one's asset ID; columns named as the staging table names them.
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Records")
for col, title in enumerate(["ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "METHOD_TAX", "LIFE_TAX"]):
    sheet.write(0, col, title)
records = [
    ["X-1", "Good", datetime.date(2024, 1, 15), 1000.25, "200DB", 5],
    ["X-2", "Bad", datetime.date(2024, 2, 1), 500, "XYZ", 5],
    ["X-1", "Again", datetime.date(2024, 3, 1), 20, "SL", 5],
]
for r, values in enumerate(records, start=1):
    for c, v in enumerate(values):
        if isinstance(v, datetime.date):
            sheet.write(r, c, v, date_style)
        else:
            sheet.write(r, c, v)
book.save("records.xls")
