#!/usr/bin/env python3
"""Writes the seed corpus of the qorip_entries fuzz target and the inputs
that once broke the algorithm library (its crashers).

    fuzz/make_qorip_seeds.py            writes fuzz/corpus/qorip_entries and
                                        the crashers named below

The seeds are a few pseudo-random inputs per group (fixed seed, so the files
stay the same), hostile and directed runs; the crashers and the directed
seeds that drive one mode with one extreme word are written choice by choice
with Writer, which speaks the byte language of fuzz/qorip_entries.cpp: keep
the two in step.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = [
    "binarize", "edge", "moire", "rotate", "slant_size_band", "slant_size_ex",
    "color_gray", "color_gap", "blank_count", "outline", "frame_width",
    "shadow", "bin_filter", "erase_dot", "histogram_clip", "saturation",
]
SEEDS_PER_GROUP = 4
SEED_BYTES = 400
# First byte of a directed run; the second picks the group.
DIRECTED_RUN = 0xF7
# Resolution() taking the run's resolution.
RUN = "run"
# The usual values of a directed run's words, in the target's order.
USUAL = [2, 3, 4, 5, 8, 10, 16, 32, 64, 75, 100, 150, 200, 240, 255, 256, 300, 400, 600, 1000, 1200, 2000, 2400,
         25400, 65535, 65536]

IMAGE_WORDS = 13
ERASE_DOT_WORDS = 3
SLANT_SIZE2_WORDS = 35
BIT_NUM_RATIO_WORDS = 21
BIN_FUNC_WORDS = 6
COLOR_GAP_WORDS = 22
GAP_PARAM_WORDS = 14


class Writer:
    """The input bytes for a sequence of the target's choices."""

    def __init__(self, group, directed=False, run=0):
        self.directed = directed
        if directed:
            self.out = bytearray([DIRECTED_RUN, GROUPS.index(group), run])
        else:
            self.out = bytearray([GROUPS.index(group)])

    def byte(self, v):
        self.out.append(v & 0xFF)

    def raw(self, v, n):
        for i in range(n):
            self.byte(v >> (8 * i))

    def pick(self, choice):
        self.byte(choice)

    def common(self):
        self.byte(0)

    def word(self, v):
        """Input.word() returning exactly v."""
        if -8 <= v <= 247:
            self.byte(0)
            self.byte(v + 8)
        elif self.directed and v in USUAL:
            # a usual value: one byte from a limit of the products
            self.byte(3)
            self.byte(USUAL.index(v))
        else:
            self.byte(7)
            self.raw(v & 0xFFFFFFFFFFFFFFFF, 8)

    def rare(self, v):
        """A rare() branch taken, then the word v."""
        self.byte(7)
        self.word(v)

    def record(self, words, size_choice=0, values=None):
        """Record::fill: every word (values[i] or 0), then a size choice."""
        values = values or {}
        for i in range(words):
            self.word(values.get(i, 0))
        self.pick(size_choice)

    def directed_record(self, choices, size_choice=0):
        """Record::fill of a directed run: the size choice, the record's mode
        and word choices in the order the target reads them (bytes, or
        ("word", v) for an input word), and no overwritten words."""
        self.pick(size_choice)
        for c in choices:
            if isinstance(c, tuple):
                self.word(c[1])
            else:
                self.byte(c)
        self.pick(0)  # no overwritten words

    def resolution(self, v):
        """Resolution(): the run's (RUN, directed runs only) or v."""
        if self.directed:
            if v == RUN:
                self.pick(0)
                return
            self.pick(1)
        self.rare(v)

    def same_image(self, height, claim, fill=(2, 1)):
        """MakeImage keeping the geometry, with a new height."""
        self.pick(1)  # geometry kept
        self.common()  # ulSize
        self.common()
        self.byte(height)  # lHeight
        self.common()  # lXpos
        self.common()  # lYpos
        if claim <= 1 << 20:
            self.byte(fill[0])
            self.byte(fill[1])
        self.common()  # tImageSize
        self.pick(1)  # lpImage set

    def image(self, width, height, bps=8, spp=1, order=0, sync=None, xres=300, yres=None, fill=(2, 1)):
        """MakeImage with a new geometry, every field given."""
        bits = width * bps * (1 if order == 1 else spp)
        line = (bits + 7) // 8
        sync = line if sync is None else sync
        self.pick(0)  # new geometry
        self.rare(bps)
        self.rare(spp)
        self.rare(order)
        self.rare(width)
        self.rare(sync)
        self.resolution(xres)
        if yres is None:
            self.pick(1)  # yres = xres
        else:
            self.pick(0)
            self.resolution(yres)
        self.common()  # ulSize
        self.rare(height)
        self.common()  # lXpos
        self.common()  # lYpos
        planes = spp if order == 1 else 1
        claim = max(sync, 0) * max(height, 0) * planes
        if claim <= 1 << 20:
            self.byte(fill[0])
            self.byte(fill[1])
        self.common()  # tImageSize
        self.pick(1)  # lpImage set


def erase_dot_zero_line_band():
    """A band of another width and no lines after a first band."""
    out = []
    for width in (1, 8):
        w = Writer("erase_dot")
        w.record(ERASE_DOT_WORDS, values={1: 1})
        w.image(49, 180, bps=1, sync=8)
        w.pick(0)  # dst of the same geometry
        w.image(49, 180, bps=1, sync=8)
        w.pick(1)  # dst passed
        w.pick(2)  # EraseDotStart
        w.pick(1)  # record kept
        w.image(width, 0, bps=1, sync=1)
        w.pick(0)
        w.image(width, 0, bps=1, sync=1)
        w.pick(1)
        w.pick(3)  # EraseDotCont
        out.append(("erase_dot_zero_lines_%d" % width, w.out))
    return out


def blank_page_huge_depth():
    w = Writer("blank_count")
    w.image(16, 4, bps=8, spp=1)
    w.pick(0)  # IsBlankPageEx2
    w.record(BIT_NUM_RATIO_WORDS, 0)
    # A second image whose depth and samples overflow their product.
    w.image(16, 4, bps=1 << 40, spp=1 << 40, sync=64)
    w.pick(0)
    w.record(BIT_NUM_RATIO_WORDS, 0)
    return [("blank_page_depth_overflow", w.out)]


def revise_color_gap_huge_resolution():
    w = Writer("color_gap")
    w.record(COLOR_GAP_WORDS, 0)
    w.record(GAP_PARAM_WORDS, 0)
    for _ in range(16):  # 64 bytes of the map and of the judge table
        w.word(0)
    w.common()  # ulColorGapMapSize
    w.common()  # ulJudgeTableSize
    w.pick(1)  # pGapParam set
    w.pick(1)  # map
    w.pick(1)  # judge table
    w.image(40, 20, bps=8, spp=3, xres=400000000000000000)
    w.pick(1)  # dst of the same geometry
    w.image(40, 20, bps=8, spp=3, xres=400000000000000000)
    w.pick(0)  # ReviseColorGap
    return [("revise_color_gap_resolution_overflow", w.out)]


def adapt_region_hostile_slices():
    out = []
    for name, slice_, current in (("adapt_region_slice_max", 2**63 - 1, 2**63 - 1),
                                  ("adapt_region_slice_min", -2**63, -2**63)):
        w = Writer("binarize")
        w.record(BIN_FUNC_WORDS, 0, values={2: slice_, 3: current})
        w.byte(8)  # ulMethod: adaptive region
        w.common()  # not a hostile word instead
        w.image(64, 32, bps=8, spp=1)
        w.pick(0)  # dst geometry from the source, 1-bit
        w.pick(1)  # sync of the line
        w.image(64, 32, bps=1, spp=1)
        w.pick(3)  # BinalizeRectEx
        out.append((name, w.out))
    return out


def slant_size3_beyond_limits():
    out = []
    cases = (("slant_size3_wide", 1 << 30, 1, (1 << 30) + 1),
             ("slant_size3_tall", 64, 1 << 28, 64))
    for name, width, height, sync in cases:
        w = Writer("slant_size_band")
        w.record(26 + 1, 0)  # tagSLANTSIZEINFO
        w.record(SLANT_SIZE2_WORDS, 0)
        w.pick(0)  # command
        w.common()
        w.image(width, height, bps=8, spp=1, sync=sync)
        w.pick(2)  # DetectSlantAndSize3
        out.append((name, w.out))
    return out


SATURATION_WORDS = 12
ROTATE_WORDS = 27
TEXT_SLANT_WORDS = 5


def point(x, y):
    """A corner pair as the record word it shares."""
    return ((y & 0xFFFFFFFF) << 32) | (x & 0xFFFFFFFF)


def saturation_huge_edge_threshold():
    """A uniform colour page painted with an edge threshold far outside a
    channel's range."""
    w = Writer("saturation")
    w.record(SATURATION_WORDS, 0, values={3: -1, 4: -5554790426247811628})
    w.pick(4)  # ulCommand: detect and paint in one call
    w.common()
    w.image(40, 40, bps=8, spp=3, fill=(0, 200))
    return [("saturation_edge_threshold_overflow", w.out)]


def rotate_text_image_far_corners():
    """Text slant of a document whose corners lie far beyond a small source."""
    return [("rotate_text_image_far_corners", rotate_text_image(30000, 64, 16))]


def rotate_text_image_thin_source():
    """Text slant of a square document as wide as a one-line source is long:
    within the source's diagonal, but thousands of times its area."""
    return [("rotate_text_image_thin_source", rotate_text_image(32767, 32768, 1))]


def rotate_text_image(far, width, height):
    """Text slant of the document (0, 0) to (far, far) on a blank gray source."""
    w = Writer("rotate")
    w.record(ROTATE_WORDS, 0, values={2: point(0, far), 3: point(far, 0), 4: point(far, far), 15: 1, 18: 1})
    w.record(TEXT_SLANT_WORDS, 0)
    w.record(BIN_FUNC_WORDS, 1)
    w.byte(0)  # ulMethod
    w.common()
    w.pick(1)  # pBinarizeInfo set
    w.pick(1)  # lBitsPerPixel 8
    w.common()
    w.common()  # lSrcWidth: the first geometry's 64
    w.word(0)  # leftTop
    w.word(0)
    w.pick(1)  # pTextSlantInfo set
    w.image(width, height, bps=8, spp=1, fill=(0, 255))
    w.pick(1)  # dst of the same geometry
    w.common()  # ulSize
    w.common()
    w.byte(height)  # lHeight
    w.common()  # lXpos
    w.common()  # lYpos
    w.byte(0)
    w.byte(255)
    w.common()  # tImageSize
    w.pick(1)  # lpImage set
    w.pick(3)  # RotateImage
    w.pick(0)  # no destination: only the text slant
    return w.out


# The resolution byte of a directed run: below RUN_LIMITS_FROM an everyday
# resolution, from it on a limit of the products (the target's tables).
RUN_RESOLUTIONS = [300, 200, 600, 150, 75, 100, 400, 1200, 240, 50, 2400]
RUN_LIMITS_FROM = 128
RUN_300 = RUN_RESOLUTIONS.index(300)
PRODUCT_CONSTANTS = [2, 3, 4, 5, 8, 10, 16, 25, 100, 254, 256, 1000, 1024, 2000, 5000, 10000, 16384, 25400, 65536,
                     1 << 20]
LONG_MAX = 2**63 - 1


def c_div(a, b):
    """C's division, truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def product_limits():
    limits = [-2**63, LONG_MAX, c_div(-2**63, 2), 0, -1, 1]
    for k in PRODUCT_CONSTANTS:
        limits += [LONG_MAX // k, LONG_MAX // k + 1, -(LONG_MAX // k) - 1, -(LONG_MAX // k) - 2]
    return limits


def run_limit(v):
    """The resolution byte of a run at the limit v."""
    limits = product_limits()
    for r in range(RUN_LIMITS_FROM, 256):
        if limits[r % len(limits)] == v:
            return r
    raise ValueError("no run byte for %d" % v)


# Resolutions just past the largest a product with a page constant holds.
HALF_LONG = (2**63 - 1) // 2
REGION_RESOLUTION = 1850000000000000


def rotate_measured_background(run):
    """A whole page turned with its background measured, everything at the
    run's resolution."""
    w = Writer("rotate", directed=True, run=run)
    # side 64, no turn, output 64 x 64, not aligned right, nearest, whole
    # page, background measured, white reference, no flags
    w.directed_record([0, 0, 0, 0, 0, 0, 1, 1, 0, 0])
    w.directed_record([0])  # text slant: no limit resolution
    w.directed_record([0, 0])  # binarisation: default slices, shared form
    w.byte(0)  # ulMethod
    w.common()
    w.pick(1)  # pBinarizeInfo set
    w.pick(1)  # lBitsPerPixel 8
    w.common()
    w.common()  # lSrcWidth: 64
    w.pick(1)  # pTextSlantInfo set
    w.image(64, 64, bps=8, spp=1, xres=RUN)
    w.same_image(64, 64 * 64)
    w.pick(3)  # RotateImage
    w.pick(1)  # with the destination
    return w.out


def is_color_region(run, resolution=None):
    """The colour decision of a page region of 10 lines, third record
    version, page and reduced resolutions alike: the run's, or resolution
    written out wherever the run's would be taken."""
    w = Writer("color_gray", directed=True, run=run)
    given = resolution is not None
    # defaults, region flag, reduced resolutions (the run's or given), a
    # region of 10 lines from the top
    reduced = [5, ("word", resolution)] if given else [0]
    w.directed_record([0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0] + reduced + reduced + [1, 0])
    w.directed_record([0] * 9)  # gray record
    w.directed_record([0])  # colour-mode record: no candidates
    w.directed_record([0] * 9)  # resolution record
    w.common()  # lWidth: 64
    w.byte(64)  # lHeight
    w.common()
    for _ in range(2):  # lXResolution, lYResolution
        if given:
            w.rare(resolution)
        else:
            w.common()
    w.common()  # resolution record's lWidth
    w.byte(64)  # and lHeight
    w.common()
    for command in (0, 5):  # DETECTCOLOR_CREATE, then DETECTCOLOR_PAGE
        if command != 0:
            w.pick(1)  # records kept
        w.pick(1)  # pDetectColorInfo set
        w.pick(1)  # pDetectGrayInfo set
        if command == 0:
            w.image(64, 64, bps=8, spp=3, xres=resolution if given else RUN)
        else:
            w.same_image(64, 64 * 3 * 64)
        w.pick(0)  # IsColorImage
        w.pick(command)
        w.common()
    return w.out


def directed_crashers():
    """A resolution just past what a page constant times it holds, in the
    modes that multiply it."""
    return [("rotate_measured_background_resolution_overflow", rotate_measured_background(run_limit(HALF_LONG))),
            ("is_color_region_resolution_overflow", is_color_region(RUN_300, REGION_RESOLUTION))]


def directed_seeds():
    """The same modes at an everyday resolution, for a run to start from:
    one byte, the run's resolution, turns either into its overflow."""
    return [("directed_rotate_measured_background", rotate_measured_background(RUN_300)),
            ("directed_is_color_region", is_color_region(RUN_300))]


def main():
    corpus = os.path.join(HERE, "corpus", "qorip_entries")
    crashers = os.path.join(HERE, "crashers", "qorip_entries")
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(crashers, exist_ok=True)
    rng = random.Random(55)
    for index, group in enumerate(GROUPS):
        for n in range(SEEDS_PER_GROUP):
            data = bytes([index]) + bytes(rng.randrange(256) for _ in range(SEED_BYTES))
            with open(os.path.join(corpus, "%s_%d" % (group, n)), "wb") as f:
                f.write(data)
    # Directed runs of every group: records in their modes.
    for index, group in enumerate(GROUPS):
        for n in range(SEEDS_PER_GROUP):
            data = bytes([DIRECTED_RUN, index]) + bytes(rng.randrange(256) for _ in range(SEED_BYTES))
            with open(os.path.join(corpus, "directed_%s_%d" % (group, n)), "wb") as f:
                f.write(data)
    for name, data in directed_seeds():
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(bytes(data))
    for name, data in (erase_dot_zero_line_band() + blank_page_huge_depth() + revise_color_gap_huge_resolution() +
                       adapt_region_hostile_slices() + slant_size3_beyond_limits() +
                       saturation_huge_edge_threshold() + rotate_text_image_far_corners() +
                       rotate_text_image_thin_source() + directed_crashers()):
        with open(os.path.join(crashers, name), "wb") as f:
            f.write(bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
