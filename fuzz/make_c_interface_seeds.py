#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_c_interface into fuzz/seeds/c_interface
(whole cycles in each format the stand-in serves, and cycles broken by the
failures the harness can arrange) and the reproducers of the faults it found
into fuzz/reproducers/c_interface. The encoding is the harness's: one
operation byte, then that operation's own bytes (see c_interface_fuzz.cpp)."""
import os

INIT, GAINMAP, PARAM, GAIN, PROCESS, DEINIT, PROPERTY, HOOK, DEBUG = range(9)
# Indices into the harness's tables.
SIZE_64x64, SIZE_32x32, SIZE_128x64, SIZE_8160x6144, SIZE_40x32 = 0, 1, 2, 15, 11
PED_64 = 0
PAD = {16: 0, 64: 1, 80: 2, 32: 4}
UNPACK, MIPI, PACK12 = 0, 1, 2
DUMP_9490, DUMP_8006, DUMP_8500_LIKE, DUMP_0 = 3, 2, 8, 0
EXACT, SHORT, LONG = 4, 3, 7
PROP_LOGLEVEL, PROP_DUMP, PROP_BYPASS = 0, 2, 4
VAL_3, VAL_17, VAL_15 = 3, 10, 15


def init(size=SIZE_64x64, pad=64, order=3, inp=UNPACK, out=UNPACK):
    return bytes([INIT, size, PED_64, PAD[pad], order, inp, out])


def gainmap(which=DUMP_9490, seed=7, again=False):
    return bytes([GAINMAP, 1]) if again else bytes([GAINMAP, 2, which, seed])


def frame(src=EXACT, dst=EXACT, seed=9):
    return bytes([PARAM, 1, 1, 1, 1, 1, GAIN, 1, 0, 0, 0, PROCESS, src, dst, seed])


def cycle(**geometry):
    return init(**geometry) + gainmap() + frame() + frame(seed=3) + bytes([DEINIT])


SEEDS = {
    "cycle_unpack_64": cycle(),
    "cycle_unpack_pad80": cycle(size=SIZE_128x64, pad=80, order=0),
    "cycle_mipi_pad80": cycle(pad=80, order=1, inp=MIPI, out=MIPI),
    "cycle_mipi_to_unpack": cycle(size=SIZE_32x32, pad=16, order=2, inp=MIPI, out=UNPACK),
    "cycle_pack12": cycle(inp=PACK12),
    "no_gainmap": init() + frame() + bytes([DEINIT]),
    "vendor_throws": init() + gainmap() + bytes([HOOK, 0, 0xf9, 1]) + frame(),
    "dumps_and_log": bytes([PROPERTY, PROP_LOGLEVEL, VAL_3, PROPERTY, PROP_DUMP, VAL_15]) + cycle(),
    "bypass_out_of_range": init() + gainmap() + bytes([PROPERTY, PROP_BYPASS, VAL_17]) + frame(),
    "second_dump": init() + gainmap() + gainmap(DUMP_8006, 1) + gainmap(again=True) + frame(),
    "unsupported_crop": init(size=SIZE_40x32) + gainmap() + frame(),
}

# An output pack type of 16: the value itself, after the selector byte 0xf0.
BAD_OUTPUT_PACK = bytes([INIT, SIZE_64x64, PED_64, PAD[64], 3, UNPACK, 0xF0, 16, 0, 0, 0])

REPRODUCERS = {
    # Frame buffers shorter than the frame reach the vendor library.
    "short_frame_buffers": init() + gainmap() + frame(src=SHORT, dst=SHORT),
    # (a frame too large for the harness takes a 16-bit size after its selector)
    "full_sensor_short_buffers": init(size=SIZE_8160x6144) +
    bytes([PROCESS, SHORT, 0x00, 0x01, SHORT, 0x00, 0x01, 9]),
    # A remosaic_init refused by its own checks is sent by the recovery.
    "refused_pad_modulo_then_frame": init(pad=32) + frame(),
    # ... and its unchecked pack type is turned into the enumeration.
    "refused_output_pack_then_frame": BAD_OUTPUT_PACK + frame(),
}

here = os.path.dirname(os.path.abspath(__file__))
for folder, inputs in ((os.path.join(here, "seeds", "c_interface"), SEEDS),
                       (os.path.join(here, "reproducers", "c_interface"), REPRODUCERS)):
    os.makedirs(folder, exist_ok=True)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
