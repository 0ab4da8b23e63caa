#!/usr/bin/env python3
"""An independent reader and writer of workbooks for the AT-command workbook tests.

check <xlsx> <json>: the first sheet's cells A1:D<last row> must equal the JSON list of rows (four texts or
                     null each) and A1 must be bold; prints what differs and exits 1 otherwise.
write <xlsx> <json>: writes the JSON list of rows into a new workbook's first sheet as they are (texts,
                     numbers, booleans; null leaves a cell empty).
"""
import json
import sys

import openpyxl


def check(path, expected):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = [[None if v is None else str(v) for v in row]
            for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=4, values_only=True)]
    ok = True
    if rows != expected:
        print("cells differ:\n read     %r\n expected %r" % (rows, expected))
        ok = False
    if not sheet["A1"].font.b:
        print("A1 is not bold")
        ok = False
    return 0 if ok else 1


def write(path, rows):
    book = openpyxl.Workbook()
    sheet = book.active
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row, start=1):
            if value is not None:
                sheet.cell(row=r, column=c, value=value)
    book.save(path)
    return 0


if __name__ == "__main__":
    with open(sys.argv[3], encoding="utf-8") as f:
        data = json.load(f)
    sys.exit(check(sys.argv[2], data) if sys.argv[1] == "check" else write(sys.argv[2], data))
