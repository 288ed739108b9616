#!/usr/bin/env python3
"""Reads the body of a report answer with the reader a user's tools would use and prints the
report's rows, one line each: "<seq>|<barcode>|<description>".

Usage: read_answer.py FORM FILE, where FORM is text, csv, html (a DOM as a browser dumps it),
json, excel (binary .xls) or xlsx. A body the reader refuses ends the script with an error.
"""
import csv
import html.parser
import json
import sys


def rows_text(path):
    # The fixed-width form: the column titles, a rule line, the rows, a rule line.
    lines = open(path, encoding="utf-8").read().split("\n")
    rules = [i for i, line in enumerate(lines) if line.strip().startswith("-------")]
    if len(rules) < 2:
        raise SystemExit("no rule lines")
    rule = lines[rules[0]]
    # Columns are the runs of "-" in the rule line.
    spans, start = [], None
    for i, c in enumerate(rule + " "):
        if c == "-" and start is None:
            start = i
        elif c != "-" and start is not None:
            spans.append((start, i))
            start = None
    for line in lines[rules[0] + 1:rules[1]]:
        yield [line[a:b].strip() for a, b in spans]


def rows_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        table = [row for row in csv.reader(f) if row]
    if table[0][:3] != ["Seq.", "Barcode", "Description"]:
        raise SystemExit("no title row: %r" % table[0])
    for row in table[1:]:
        yield row[:3]


class Tables(html.parser.HTMLParser):
    """Every table of the document as lists of rows of cell texts, header cells marked."""

    def __init__(self):
        super().__init__()
        self.tables, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append([])
        elif tag in ("td", "th") and self.tables and self.tables[-1]:
            self.cell = [tag, ""]
            self.tables[-1][-1].append(self.cell)

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def rows_html(path):
    parser = Tables()
    parser.feed(open(path, encoding="utf-8").read())
    data = [t for t in parser.tables if t and t[0] and all(kind == "th" for kind, _ in t[0])]
    if len(data) != 1:
        raise SystemExit("expected one table of rows, found %d" % len(data))
    titles = [text.strip() for _, text in data[0][0]]
    if titles != ["Seq.", "Barcode", "Description"]:
        raise SystemExit("titles %r" % titles)
    for row in data[0][1:]:
        yield [text.strip() for _, text in row]


def rows_json(path):
    document = json.load(open(path, encoding="utf-8"))
    if not isinstance(document, list) or len(document) != 1:
        raise SystemExit("expected an array of one report, got %r" % type(document))
    report = document[0]
    if report.get("title") != "Iron Mountain Inventory Import Report":
        raise SystemExit("title %r" % report.get("title"))
    for record in report["records"]:
        yield [record.get("seq.", ""), record.get("barcode", ""), record.get("description", "")]


def sheet_rows(values):
    if [str(v) for v in values[0][:3]] != ["Seq.", "Barcode", "Description"]:
        raise SystemExit("titles %r" % values[0])
    for row in values[1:]:
        yield ["" if v is None else (str(int(v)) if isinstance(v, float) else str(v)) for v in row[:3]]


def rows_excel(path):
    import xlrd
    book = xlrd.open_workbook(path)
    if book.nsheets != 1:
        raise SystemExit("%d sheets" % book.nsheets)
    sheet = book.sheet_by_index(0)
    yield from sheet_rows([sheet.row_values(r) for r in range(sheet.nrows)])


def rows_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    if len(book.worksheets) != 1:
        raise SystemExit("%d sheets" % len(book.worksheets))
    yield from sheet_rows([list(r) for r in book.worksheets[0].iter_rows(values_only=True)])


def main():
    form, path = sys.argv[1], sys.argv[2]
    reader = globals()["rows_" + form]
    for row in reader(path):
        while len(row) < 3:
            row.append("")
        print("|".join(row))


if __name__ == "__main__":
    main()
