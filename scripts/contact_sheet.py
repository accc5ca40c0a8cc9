#!/usr/bin/env python3
# Writes docs/levels.png: every catalogue level at its first frame and at its burst, played
# headless from its solution replay. Needs a release build (build/release) and python3-pil.
#   python3 scripts/contact_sheet.py [build/release/app/juicydig]
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("contact_sheet.py needs python3-pil: run it with Debian's python3 (/usr/bin/python3)")

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
EXE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release/app/juicydig")
FIRST = 45        # the first frame worth showing: the pool has started to fill
TILE = (180, 320)  # each picture, portrait
COLUMNS = 6        # levels per row (each level is two pictures side by side)
WORKERS = 4        # levels played at once


def catalogue():
    order = json.load(open(os.path.join(ROOT, "assets/levels/level_order.json")))["Main"]["levelOrder"]
    levels = json.load(open(os.path.join(ROOT, "assets/levels/levels.json")))
    return [(levels[name]["levelObject"], levels[name].get("levelIndex", i + 1)) for i, name in enumerate(order)]


def play(number, replay, tmp, extra):
    cmd = [EXE, "play", "--headless", "--level", str(number), "--replay", replay, "--data-dir", os.path.join(tmp, "data")] + extra
    out = subprocess.run(cmd, capture_output=True, text=True).stdout.strip().splitlines()
    return json.loads(out[-1]) if out else {}


def main():
    templates = catalogue()
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 22)
    rows = (len(templates) + COLUMNS - 1) // COLUMNS
    cell = (TILE[0] * 2 + 12, TILE[1] + 34)
    sheet = Image.new("RGB", (cell[0] * COLUMNS + 12, cell[1] * rows + 12), (28, 30, 48))
    draw = ImageDraw.Draw(sheet)
    with tempfile.TemporaryDirectory() as tmp:
        def shoot(i):
            n = i + 1  # the catalogue position
            replay = os.path.join(ROOT, "assets/replays/%s.json" % templates[i][0])
            work = os.path.join(tmp, "l%d" % n)
            outcome = play(n, replay, work, [])
            burst = outcome.get("burstFrame", 0)
            frames = [FIRST] + ([burst + 4] if burst else [])
            shots = sum((["--screenshot-at", str(f)] for f in frames), [])
            play(n, replay, work, shots + ["--out", os.path.join(work, "pics"), "--frames", str(max(frames))])
            return outcome, frames, os.path.join(work, "pics")

        with ThreadPoolExecutor(WORKERS) as pool:
            runs = list(pool.map(shoot, range(len(templates))))
        for i, (outcome, frames, pics) in enumerate(runs):
            x0 = 12 + (i % COLUMNS) * cell[0]
            y0 = 12 + (i // COLUMNS) * cell[1]
            label = "Level %d  %s" % (templates[i][1], "won" if outcome.get("won") else "NOT WON")
            draw.text((x0, y0), label, fill=(255, 236, 150), font=font)
            for k, f in enumerate(frames):
                path = os.path.join(pics, "frame_%05d.png" % f)
                if os.path.exists(path):
                    sheet.paste(Image.open(path).convert("RGB").resize(TILE), (x0 + k * (TILE[0] + 4), y0 + 30))
            print("level %d: %s" % (templates[i][1], json.dumps(outcome)))
    out = os.path.join(ROOT, "docs/levels.png")
    # 256 colours are plenty for pictures this small, and keep the file a quarter the size.
    sheet.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(out, optimize=True)
    print("wrote", out)


if __name__ == "__main__":
    main()
