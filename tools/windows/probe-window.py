"""Probes a capture of the instrument's window (plain PPM on stdin): the plate's middle has grains
(bright specks on the dark plate, neither none nor all) and the level glyph's disc is drawn.
The editor (760 x 520 design pixels) fills the bottom of the window, under its title bar.
Exit 0 when both are there; otherwise says what is missing."""
import sys

DESIGN_WIDTH, DESIGN_HEIGHT = 760, 520
PLATE_MIDDLE = (280, 186, 480, 386)   # the middle of the plate, where the grains lie
LEVEL_DISC = (87, 321)                # the level glyph's filled disc


def read_ppm(data):
    tokens = data.split()
    assert tokens[0] == b"P3", "expected a plain PPM"
    width, height = int(tokens[1]), int(tokens[2])
    values = list(map(int, tokens[4:4 + width * height * 3]))
    return width, height, values


def main():
    width, height, values = read_ppm(sys.stdin.buffer.read())
    scale = width / DESIGN_WIDTH
    top = height - DESIGN_HEIGHT * scale

    def level(x, y):
        px = min(width - 1, max(0, int(round(x * scale))))
        py = min(height - 1, max(0, int(round(top + y * scale))))
        i = (py * width + px) * 3
        return max(values[i:i + 3])

    x0, y0, x1, y1 = PLATE_MIDDLE
    samples = [level(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2)]
    bright = sum(1 for v in samples if v > 50) / len(samples)
    disc = sorted(level(LEVEL_DISC[0] + dx, LEVEL_DISC[1] + dy) for dx in range(-3, 4) for dy in range(-3, 4))
    disc_level = disc[len(disc) // 2]
    problems = []
    if not 0.01 < bright < 0.6:
        problems.append("plate: %.1f%% bright pixels (no grains drawn)" % (bright * 100))
    if disc_level < 40:
        problems.append("level glyph: its disc is dark (%d)" % disc_level)
    if problems:
        print("probe: " + "; ".join(problems))
        return 1
    print("probe: plate grains %.1f%%, level disc %d" % (bright * 100, disc_level))
    return 0


if __name__ == "__main__":
    sys.exit(main())
