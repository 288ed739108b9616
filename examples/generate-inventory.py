#!/usr/bin/env python3
"""Writes an Iron Mountain inventory file of N volume lines in fixed columns, for trials and
benchmarks of the programs that read inventories.

Columns (counted from 0):
    0-5     account (6 digits)
    7-26    volume serial (left-aligned)
    28-35   media type
    37-86   description
    88-99   container
    163-170 in date, DDMMYYYY
    180-187 status
    209-216 out date, DDMMYYYY, blank while the volume is in the vault
    220-229 record type
A title line comes first and a "TOTAL VOLUMES" line last.

Usage: generate-inventory.py N [OUTPUT] [--seed S]   (OUTPUT "-" or absent: standard output)
"""
import argparse
import datetime
import random
import sys

LINE_WIDTH = 230

ACCOUNTS = ["104711", "104712", "220031", "310505", "400777"]
MEDIA = ["LTO7", "LTO8", "LTO9", "3592JC", "DLT4"]
DESCRIPTIONS = ["WEEKLY FULL BACKUP", "DAILY INCREMENTAL", "MONTHLY ARCHIVE", "SAP DATABASE EXPORT",
                "MAIL JOURNAL", "YEAR END CLOSE", "FILE SERVER DR COPY"]


def put(line, column, text):
    """Places text at column in a list of characters."""
    for i, c in enumerate(text):
        line[column + i] = c


def layout(account, serial, media, description, container, in_date, status, out_date):
    line = [" "] * LINE_WIDTH
    put(line, 0, account[:6])
    put(line, 7, serial[:20])
    put(line, 28, media[:8])
    put(line, 37, description[:50])
    put(line, 88, container[:12])
    put(line, 163, in_date)
    put(line, 180, status[:8])
    put(line, 209, out_date)
    put(line, 220, "DETAIL")
    return "".join(line).rstrip() + "\n"


def title():
    return layout("ACCT", "VOLUME SERIAL", "MEDIA", "DESCRIPTION", "CONTAINER", "IN DATE ", "STATUS",
                  "OUT DATE").replace("DETAIL", "TYPE  ")


def ddmmyyyy(day):
    return day.strftime("%d%m%Y")


def volume_line(rng, n):
    account = rng.choice(ACCOUNTS)
    serial = "%s%05d%s" % (rng.choice("ABCDEFGH"), n % 100000, rng.choice(["L7", "L8", "L9", "JC", ""]))
    in_day = datetime.date(2015, 1, 1) + datetime.timedelta(days=rng.randrange(3650))
    if rng.random() < 0.45:
        out_date, status = "        ", "IN VAULT"
    else:
        # Returned after it came in, or sent back in after an earlier return.
        delta = datetime.timedelta(days=rng.randrange(1, 400))
        returned = rng.random() < 0.6
        out_date = ddmmyyyy(in_day + delta if returned else in_day - delta)
        status = "RETURNED" if returned else "IN VAULT"
    container = "C%07d" % rng.randrange(10000000)
    return layout(account, serial, rng.choice(MEDIA), rng.choice(DESCRIPTIONS), container, ddmmyyyy(in_day), status,
                  out_date)


def main():
    parser = argparse.ArgumentParser(description="Write an Iron Mountain inventory file of N lines.")
    parser.add_argument("count", type=int)
    parser.add_argument("output", nargs="?", default="-")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout if args.output == "-" else open(args.output, "w")
    lines = [title()]
    for n in range(args.count):
        lines.append(volume_line(rng, n))
        if len(lines) >= 10000:
            out.write("".join(lines))
            lines = []
    lines.append("TOTAL VOLUMES %d\n" % args.count)
    out.write("".join(lines))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
