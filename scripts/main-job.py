#!/usr/bin/python3
"""Helpers of scripts/run-main.sh (standard library only).

  main-job.py screenshot XWD PNG      the X server's frame buffer (Xvfb -fbdir) as a PNG picture
  main-job.py standards TRUTH.json    the vehicle's registered outline for the command file, from its truth
  main-job.py summary RUN KIND...     main-job.json in RUN from the host's and the lane's output; the table
"""
import json
import os
import struct
import sys
import zlib


def screenshot(xwd_path, png_path):
    with open(xwd_path, "rb") as f:
        data = f.read()
    # The XWD header: 25 big-endian 32-bit fields, then the window name and the colour map.
    (header_size, _version, _format, depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries,
     ncolors, _ww, _wh, _wx, _wy, _border) = struct.unpack(">25I", data[:100])
    if bits_per_pixel != 32 or depth < 24:
        raise SystemExit(f"main-job: frame buffer of {bits_per_pixel} bits per pixel not supported")
    offset = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + 4 * width]
        pixels = struct.unpack(f"{order}{width}I", line)
        row = bytearray(b"\0")
        for p in pixels:
            row += bytes(((p >> rs) & 0xFF, (p >> gs) & 0xFF, (p >> bs) & 0xFF))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(png_path + ".part", "wb") as f:
        f.write(png)
    os.replace(png_path + ".part", png_path)


def outline(truth):
    """The outline the station measures: a semi-trailer's is its trailer's, without the tractor."""
    if "trailerLength" in truth:
        return {"length": truth["trailerLength"], "width": truth["trailerWidth"], "height": truth["trailerHeight"]}
    return {k: truth.get(k) for k in ("length", "width", "height")}


def standards(truth_path):
    with open(truth_path, encoding="utf-8") as f:
        truth = json.load(f)
    # Registered values are whole tens of millimetres.
    print(" ".join(str(int(round(v / 10.0)) * 10) for v in outline(truth).values()))


def events(path):
    out = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("{"):
                    try:
                        out.append(json.loads(line))
                    except ValueError:
                        pass
    except OSError:
        pass
    return out


def summary(run, kinds):
    vehicles = []
    for kind in kinds:
        base = os.path.join(run, kind)
        host = events(base + ".pass.host.out") + events(base + ".save.host.out")
        info = {}
        try:
            with open(base + ".info", encoding="utf-8") as f:
                info = json.load(f)
        except (OSError, ValueError):
            pass
        truth = None
        for e in host:
            if e.get("event") == "lane" and e.get("reply", "").startswith("ok "):
                try:
                    truth = json.loads(e["reply"][3:])
                except ValueError:
                    pass
        result = next((e for e in reversed(host) if e.get("event") == "result"), None)
        statuses = [e for e in host if e.get("event") == "status"]
        shown = next((s for s in reversed(statuses) if s.get("length")), None)
        measured = None
        if shown:
            measured = {k: shown.get(k) for k in ("length", "width", "height", "leftBoard", "rightBoard",
                                                  "boxWidth", "boxHeight", "boxLength", "mass", "axle1",
                                                  "axle2", "axle3", "axle4")}
        verdicts = None
        if result:
            v = result.get("values", {})
            verdicts = {"length": v.get("长判定"), "width": v.get("宽判定"), "height": v.get("高判定"),
                        "lengthPercent": v.get("长百分比"), "widthPercent": v.get("宽百分比"),
                        "heightPercent": v.get("高百分比")}
        report = base + ".pdf"
        screenshot_path = base + ".png"
        vehicles.append({
            "kind": kind,
            "truth": truth,
            "standard": info.get("standard"),
            "measured": measured,
            "verdicts": verdicts,
            "serial": info.get("serial"),
            "passes": info.get("passes"),
            "saved": bool(info.get("saved")),
            "report": report if os.path.exists(report) else None,
            "screenshot": screenshot_path if os.path.exists(screenshot_path) else None,
        })
    path = os.path.join(run, "main-job.json")
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump({"vehicles": vehicles}, f, ensure_ascii=False, indent=2)
        f.write("\n")
    os.replace(path + ".part", path)

    def cell(v):
        return "-" if v is None else str(v)

    print(f"{'kind':<5} {'serial':<16} {'':<9} {'length':>7} {'width':>7} {'height':>7}  saved")
    for v in vehicles:
        t, m, d = outline(v["truth"] or {}), v["measured"] or {}, v["verdicts"] or {}
        print(f"{v['kind']:<5} {cell(v['serial']):<16} {'truth':<9} {cell(t.get('length')):>7} "
              f"{cell(t.get('width')):>7} {cell(t.get('height')):>7}")
        print(f"{'':<5} {'':<16} {'measured':<9} {cell(m.get('length')):>7} {cell(m.get('width')):>7} "
              f"{cell(m.get('height')):>7}  {'yes' if v['saved'] else 'NO'}")
        print(f"{'':<5} {'':<16} {'verdict':<9} {cell(d.get('length')):>7} {cell(d.get('width')):>7} "
              f"{cell(d.get('height')):>7}")
    print(f"reports and screenshots: {run}")
    return all(v["saved"] for v in vehicles)


def main(argv):
    if len(argv) == 4 and argv[1] == "screenshot":
        screenshot(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "standards":
        standards(argv[2])
        return 0
    if len(argv) >= 4 and argv[1] == "summary":
        return 0 if summary(argv[2], argv[3:]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
