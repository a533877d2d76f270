"""Screenshots read as pixels, and the pictures the tests write."""

import struct
import subprocess

from checks import check

class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            rows.append(self.rgb[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def channel(self, index, wanted):
        """One byte per pixel, read as a number: 1 where wanted(value) holds
        for the pixel's channel (0 red, 1 green, 2 blue), else 0. Whole
        pictures are tested a channel at a time, with no loop per pixel."""
        table = bytes(1 if wanted(value) else 0 for value in range(256))
        return int.from_bytes(self.rgb[index::3].translate(table), "big")

    def mask(self, number):
        return number.to_bytes(self.width * self.height, "big")

    def bounds(self, mask):
        """Bounding box (left, top, right, bottom; exclusive) of the pixels
        set in the mask, and their count."""
        left, top, right, bottom = self.width, None, -1, None
        for y in range(self.height):
            row = mask[y * self.width:(y + 1) * self.width]
            first = row.find(1)
            if first < 0:
                continue
            top = y if top is None else top
            bottom = y + 1
            left, right = min(left, first), max(right, row.rfind(1) + 1)
        count = mask.count(1)
        return ((left, top, right, bottom) if count else None), count


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    check(fields[0] == b"P6" and fields[3] == b"255", "screenshot is not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:position + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "screenshot is cut short")
    return Image(width, height, pixels)


def near(colour, tolerance):
    r0, g0, b0 = colour
    return lambda r, g, b: abs(r - r0) <= tolerance and abs(g - g0) <= tolerance and abs(b - b0) <= tolerance


def near_mask(image, colour, tolerance):
    """The pixels whose channels all lie within the tolerance of the colour's."""
    return image.mask(image.channel(0, lambda v: abs(v - colour[0]) <= tolerance)
                      & image.channel(1, lambda v: abs(v - colour[1]) <= tolerance)
                      & image.channel(2, lambda v: abs(v - colour[2]) <= tolerance))


def not_black_mask(image):
    return image.mask(image.channel(0, bool) | image.channel(1, bool) | image.channel(2, bool))


def write_bmp(path, width, height, colour_at):
    """A 24-bit bottom-up Windows bitmap."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_jpeg(path, width, height, colour):
    """A one-colour JPEG, through cjpeg."""
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(colour) * (width * height)
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "95"], input=ppm, stdout=out, check=True)
