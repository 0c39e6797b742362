#!/usr/bin/env python3
"""Builds the setup file fixtures byte by byte from the documented offsets, independently of the
program's record, so the tests compare the program against the file format itself."""
import struct

def text(buf, off, width, s, enc="latin-1"):
    b = s.encode(enc)
    assert len(b) < width
    buf[off:off + len(b)] = b

def build():
    b = bytearray(1048)
    for off, n in ((948, 4), (989, 3), (1033, 3), (1041, 1), (1044, 4)):
        b[off:off + n] = b"\xAB" * n          # padding as another program may have left it
    fn = "C:\\LENZO\\Setups\\heinz pair.ps2".encode("utf-16-le")
    b[0:len(fn)] = fn                         # FN, 256 UTF-16 units
    text(b, 512, 256, "Heinzinger pair \xe9")  # LongDescr
    text(b, 768, 32, "HZ short")               # ShortDescr
    text(b, 800, 32, "Quad X")                 # PSU1Name
    text(b, 832, 32, "Quad Y")                 # PSU2Name
    struct.pack_into("<I", b, 864, 0x10002)    # CtrlType: Heinzinger, displayed current True
    struct.pack_into("<h", b, 868, 1)          # RS232Mode: background
    struct.pack_into("<h", b, 870, 1)          # ConnectType: Ethernet
    text(b, 872, 16, "ttyUSB3")                # COM1
    text(b, 888, 16, "ttyUSB4")                # COM2
    struct.pack_into("<ii", b, 904, 19200, 14400)  # BaudRate
    text(b, 912, 32, "10.1.2.3")               # IP
    struct.pack_into("<i", b, 944, 4001)       # IPPort
    struct.pack_into("<ddd", b, 952, 2.5, -1.25, 50.0)  # SlewRate, iMin, iMax
    struct.pack_into("<IIi", b, 976, 100, 60000, 150)   # dwMin, dwMax, ReadDelay
    b[988] = 1                                 # ConnectOnStartup
    struct.pack_into("<ii", b, 992, 400, 6000) # PollDelay
    struct.pack_into("<dddd", b, 1000, 2.2, 4.0, 2.0, 7.5)  # MeV, ionA, ionQ, VoltLimit
    b[1032] = 0                                # ZeroBeforeDisconnect
    struct.pack_into("<i", b, 1036, 1)         # ControlStyle
    b[1040] = 1                                # AstigIsAmps
    struct.pack_into("<h", b, 1042, 1)         # PollingMode
    return bytes(b)

if __name__ == "__main__":
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "heinz_ethernet.ps2"), "wb") as f:
        f.write(build())
