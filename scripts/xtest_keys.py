#!/usr/bin/env python3
# Types on an X display through its XTEST extension, as a user at its keyboard would: for the
# screenshot script, which drives the real program in a terminal window.
#   xtest_keys.py DISPLAY ITEM...   an ITEM is text to type, {Name} a key by its X name
#                                   ({Return}), or {pause} for half a second.
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

NAMES = {" ": "space", "/": "slash", ".": "period", "-": "minus"}


def key(display, name, shift=False):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    if code == 0:
        sys.exit("xtest_keys: no key for " + name)
    shift_code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 0, 0)
    x11.XFlush(display)
    time.sleep(0.05)


def main():
    display = x11.XOpenDisplay(sys.argv[1].encode())
    if not display:
        sys.exit("xtest_keys: cannot open display " + sys.argv[1])
    # Keys go to the window under the pointer: the terminal at the top left corner.
    xtst.XTestFakeMotionEvent(display, -1, 40, 40, 0)
    for item in sys.argv[2:]:
        if item == "{pause}":
            time.sleep(0.5)
        elif item.startswith("{") and item.endswith("}"):
            key(display, item[1:-1])
        else:
            for ch in item:
                key(display, NAMES.get(ch, ch), ch.isupper())
    x11.XCloseDisplay(display)


main()
