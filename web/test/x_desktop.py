"""What the desktop tests ask of their private X server, through Xlib alone (DISPLAY set).

  x_desktop.py managed                 exits 0 once a window manager has announced itself
  x_desktop.py composited              exits 0 once a compositing manager owns the screen
  x_desktop.py clients                 prints the managed windows as JSON lines
  x_desktop.py shot FILE [X Y W H]     saves the screen (or a part of it) as a PNG, as shown
  x_desktop.py pixels X Y W H          prints that part of the screen as JSON rows of [r, g, b]
  x_desktop.py iconify ID              asks the window manager to iconify that window
  x_desktop.py resize ID W H           asks the window manager to resize that window

Each waiting command checks once and answers; the caller asks again on its own terms.
"""
import ctypes
import ctypes.util
import json
import struct
import sys
import zlib

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
]
x.XFree.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
]
x.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
]


class Attributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]

ANY_PROPERTY_TYPE = 0
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
IS_VIEWABLE = 2

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
root = x.XDefaultRootWindow(display)


def atom(name):
    return x.XInternAtom(display, name.encode(), 0)


def prop(window, name, item_format):
    """A property's items (32-bit items as integers, 8-bit ones as bytes), or None."""
    kind, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    status = x.XGetWindowProperty(display, window, atom(name), 0, 4096, 0, ANY_PROPERTY_TYPE, ctypes.byref(kind),
                                  ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
    if status != 0 or not data.value:
        return None
    try:
        if fmt.value != item_format:
            return None
        if item_format == 32:
            # Xlib hands 32-bit items over as longs.
            return list((ctypes.c_ulong * count.value).from_address(data.value))
        return ctypes.string_at(data.value, count.value)
    finally:
        x.XFree(data)


def clients():
    out = []
    for window in prop(root, "_NET_CLIENT_LIST", 32) or []:
        attributes = Attributes()
        if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            continue
        left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
        types = prop(window, "_NET_WM_WINDOW_TYPE", 32) or []
        names = {atom(n): n for n in ("_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY")}
        name = prop(window, "_NET_WM_NAME", 8) or b""
        out.append({
            "id": window,
            "name": name.decode("utf-8", "replace"),
            "type": [names.get(t, str(t)) for t in types],
            "viewable": attributes.map_state == IS_VIEWABLE,
            "depth": attributes.depth,
            "x": left.value, "y": top.value, "width": attributes.width, "height": attributes.height,
        })
    return out


class Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


def grab(left, top, width, height):
    """The screen as shown (the compositing manager paints onto the root window), as rows of (r, g, b)."""
    address = x.XGetImage(display, root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
    if not address:
        sys.exit("could not read the screen")
    image = Image.from_address(address)
    if image.bits_per_pixel != 32 or image.byte_order != 0:
        sys.exit(f"unexpected screen format: {image.bits_per_pixel} bits, byte order {image.byte_order}")
    data = ctypes.string_at(image.data, image.bytes_per_line * height)
    rows = []
    for row in range(height):
        line = data[row * image.bytes_per_line:row * image.bytes_per_line + width * 4]
        # Little-endian 32-bit pixels: blue, green, red, unused.
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
    return rows


def png(path, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for pixel in line for v in pixel) for line in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def screen_size():
    attributes = Attributes()
    x.XGetWindowAttributes(display, root, ctypes.byref(attributes))
    return attributes.width, attributes.height


command = sys.argv[1]
if command == "managed":
    sys.exit(0 if prop(root, "_NET_SUPPORTING_WM_CHECK", 32) else 1)
elif command == "composited":
    sys.exit(0 if x.XGetSelectionOwner(display, atom("_NET_WM_CM_S0")) else 1)
elif command == "clients":
    for client in clients():
        print(json.dumps(client))
elif command == "shot":
    area = [int(v) for v in sys.argv[3:7]] if len(sys.argv) >= 7 else [0, 0, *screen_size()]
    png(sys.argv[2], grab(*area))
elif command == "iconify":
    x.XIconifyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    x.XDefaultScreen.argtypes = [ctypes.c_void_p]
    if not x.XIconifyWindow(display, int(sys.argv[2]), x.XDefaultScreen(display)):
        sys.exit("could not iconify the window")
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
elif command == "resize":
    x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x.XResizeWindow(display, int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
elif command == "pixels":
    print(json.dumps(grab(*[int(v) for v in sys.argv[2:6]])))
else:
    sys.exit(f"unknown command {command}")
