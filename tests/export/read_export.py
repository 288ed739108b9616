#!/usr/bin/env python3
"""Reads a Spoolmark export file and prints one line per record, for the tests.

Written from the file layout alone (not from the writer): every number little-endian, character
fields NUL-padded; every byte the layout calls zero is checked to be zero.
"""
import struct
import sys


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def zero(raw, what):
    if any(raw):
        raise SystemExit("non-zero bytes in %s: %r" % (what, raw))


def stamp(raw):
    """Checks a 36-byte stamp; returns (time, word at 28)."""
    zero(raw[0:4], "stamp 0-3")
    program, = struct.unpack_from("<H", raw, 4)
    if program != 0:
        raise SystemExit("stamp program %d" % program)
    zero(raw[6:8], "stamp 6-7")
    if raw[8:24] != b"coilwarden".ljust(16, b"\0"):
        raise SystemExit("stamp user %r" % raw[8:24])
    time, word = struct.unpack_from("<II", raw, 24)
    zero(raw[32:36], "stamp 32-35")
    return time, word


def main(path):
    data = open(path, "rb").read()
    if len(data) < 296:
        raise SystemExit("short header")
    created, fmt = struct.unpack_from("<qq", data, 280)
    print("HEADER %s format=%d" % (text(data[0:280]), fmt))
    zero(data[len("Spoolmark Export"):280], "title padding")
    pos = 296
    while pos < len(data):
        rtype, length = struct.unpack_from("<II", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise SystemExit("truncated record at %d" % pos)
        pos += 8 + length
        expected = {0: 4, 2: 4, 6: 10, 7: 300, 8: 308, 9: 84, 10: 4}
        if expected.get(rtype) != length:
            raise SystemExit("record type %d with length %d" % (rtype, length))
        if rtype == 0:
            print("CUSTOMER %s" % text(body))
        elif rtype == 2:
            print("MEDIA %s" % text(body))
        elif rtype == 6:
            print("VOLUME %s" % text(body))
        elif rtype == 7:
            time, word = stamp(body[0:36])
            flags, = struct.unpack_from("<I", body, 36)
            repos = []
            for block in range(3):
                start = 40 + 44 * block
                if stamp(body[start:start + 36]) != (time, word):
                    raise SystemExit("location stamp differs")
                repos.append(text(body[start + 36:start + 40]))
                slot, = struct.unpack_from("<I", body, start + 40)
                if slot != 0:
                    raise SystemExit("slot %d" % slot)
            zero(body[172:220], "volume 172-219")
            nextmove, = struct.unpack_from("<I", body, 220)
            zero(body[224:300], "volume 224-299")
            print("BODY time=%d flags=0x%x repos=%s next=0x%08x" % (time, flags, ",".join(repos), nextmove))
        elif rtype == 8:
            time, word = stamp(body[0:36])
            zero(body[36:52], "attribute 36-51")
            print("ATTRIBUTE time=%d text=%s" % (time, text(body[52:308])))
        elif rtype == 9:
            time, word = stamp(body[0:36])
            code, = struct.unpack_from("<H", body, 36)
            zero(body[38:40], "move 38-39")
            source = text(body[40:44])
            zero(body[44:48], "move 44-47")
            target = text(body[48:52])
            zero(body[52:84], "move 52-83")
            print("MOVE code=%d %s>%s time=%d word=%d" % (code, source, target, time, word))
        elif rtype == 10:
            index, = struct.unpack_from("<I", body, 0)
            print("ATTRIBUTE-NUMBER %d" % index)
    print("CREATED %d" % created)


if __name__ == "__main__":
    main(sys.argv[1])
