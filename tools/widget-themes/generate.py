#!/usr/bin/env python3
"""Draws the five widget theme sheets and writes their sheet and theme modules.

One layout table per theme (frame name, size, drawing) gives both the PNG and
the frame table, so the two cannot drift. Only the Python standard library is
used. Usage: generate.py OUT_MODULES_DIR OUT_RESOURCES_DIR
"""
import math
import os
import struct
import sys
import zlib

# ----------------------------------------------------------------- PNG writer


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(pixels[y * width * 4:(y + 1) * width * 4])

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)

# ------------------------------------------------- shapes as signed distances


def d_rrect(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def d_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def d_line(px, py, x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - x0 - t * dx, py - y0 - t * dy) - w / 2


def coverage(op, px, py):
    kind = op[0]
    if kind == "rrect":
        d = d_rrect(px, py, *op[1:6])
    elif kind == "ring":  # rounded-rect outline: x0 y0 x1 y1 r width
        d = abs(d_rrect(px, py, *op[1:6])) - op[6] / 2
    elif kind == "circle":
        d = d_circle(px, py, *op[1:4])
    elif kind == "circleRing":
        d = abs(d_circle(px, py, *op[1:4])) - op[4] / 2
    elif kind == "line":
        d = d_line(px, py, *op[1:6])
    else:
        raise ValueError(kind)
    return max(0.0, min(1.0, 0.5 - d))


def render(frame):
    """RGBA bytes of one frame: its ops evaluated at pixel centres shifted by
    the frame's offset into its virtual canvas."""
    w, h = frame["w"], frame["h"]
    ox, oy = frame.get("offset", (0, 0))
    out = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            px, py = x + ox + 0.5, y + oy + 0.5
            r = g = b = a = 0.0
            for op in frame["ops"]:
                color = op[-1]
                cov = coverage(op[:-1], px, py) * (color[3] if len(color) > 3 else 1.0)
                if cov <= 0:
                    continue
                # "over" compositing, premultiplied
                r = color[0] * cov + r * (1 - cov)
                g = color[1] * cov + g * (1 - cov)
                b = color[2] * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            i = (y * w + x) * 4
            if a > 0:
                out[i:i + 4] = bytes((round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)))
    return out

# ------------------------------------------------------------- frame makers


def rgb(hexcode, alpha=1.0):
    return (int(hexcode[0:2], 16) / 255, int(hexcode[2:4], 16) / 255, int(hexcode[4:6], 16) / 255, alpha)


def body(w, h, r, fill, border, border_width=1.0):
    ops = [("rrect", 0.5, 0.5, w - 0.5, h - 0.5, r, fill)]
    if border:
        ops.append(("ring", 1, 1, w - 1, h - 1, max(r - 0.5, 0), border_width, border))
    return ops


def nine(prefix, c, r, fill, border, over_fill, over_border, suffix=""):
    """Eighteen pieces of a rounded box cut from a 3c x 3c canvas."""
    frames = []
    names = [["topLeft", "topMiddle", "topRight"],
             ["middleLeft", "middle", "middleRight"],
             ["bottomLeft", "bottomMiddle", "bottomRight"]]
    for over in (False, True):
        ops = body(3 * c, 3 * c, r, over_fill if over else fill, over_border if over else border)
        for row in range(3):
            for col in range(3):
                name = "%s_%s%s" % (prefix, names[row][col], "Over" if over else "")
                frames.append({"name": name, "w": c, "h": c, "ops": ops, "offset": (col * c, row * c)})
    return frames


def three(names, w, h, ops_for, vertical=False):
    """Start, middle and end of a bar cut from a 3w x h (or w x 3h) canvas."""
    frames = []
    for i, name in enumerate(names):
        offset = (0, i * h) if vertical else (i * w, 0)
        frames.append({"name": name, "w": w, "h": h, "ops": ops_for, "offset": offset})
    return frames


def bar(w, h, fill, vertical=False):
    if vertical:
        return [("rrect", 0, 0, w, 3 * h, w / 2, fill)]
    return [("rrect", 0, 0, 3 * w, h, h / 2, fill)]


def whole(name, w, h, ops):
    return {"name": name, "w": w, "h": h, "ops": ops}


def plus_minus(w, h, half, color, no_minus=False, no_plus=False, disabled=None):
    """Stepper face: a box split in two with a minus and a plus."""
    ops = body(w, h, 5, rgb("ffffff", 0), color, 1.5)
    ops.append(("line", w / 2, 3, w / 2, h - 3, 1.5, color))
    if half == "minus":
        ops.insert(0, ("rrect", 0.5, 0.5, w / 2, h - 0.5, 5, rgb("000000", 0.15)))
    if half == "plus":
        ops.insert(0, ("rrect", w / 2, 0.5, w - 0.5, h - 0.5, 5, rgb("000000", 0.15)))
    s = min(w / 4, h) * 0.3
    mc = disabled if no_minus else color
    pc = disabled if no_plus else color
    ops.append(("line", w / 4 - s, h / 2, w / 4 + s, h / 2, 2, mc))
    ops.append(("line", 3 * w / 4 - s, h / 2, 3 * w / 4 + s, h / 2, 2, pc))
    ops.append(("line", 3 * w / 4, h / 2 - s, 3 * w / 4, h / 2 + s, 2, pc))
    return ops


# ------------------------------------------------------------------ themes

THEMES = {
    "widget_theme_ios7": dict(size=(512, 228), font_size=17, corner=8, radius=6,
                              slider=(2, 2), scroll=(2, 2), spinner=(30, 30), stepper=(102, 38),
                              segment=(4, 29), tabbar=49, handle=28,
                              paper="ffffff", ink="007aff", line="c8c7cc", text="007aff", over="d9e9ff",
                              dark=False),
    "widget_theme_ios": dict(size=(581, 228), font_size=20, corner=10, radius=8,
                             slider=(10, 10), scroll=(5, 5), spinner=(40, 40), stepper=(102, 38),
                             segment=(11, 29), tabbar=52, handle=30,
                             paper="f4f5f7", ink="3d7bd9", line="8e96a3", text="1f2c40", over="a9c4ef",
                             dark=False),
    "widget_theme_android": dict(size=(509, 245), font_size=20, corner=10, radius=4,
                                 slider=(10, 10), scroll=(5, 5), spinner=(40, 40), stepper=(102, 38),
                                 segment=(11, 29), tabbar=52, handle=30,
                                 paper="e6e6e6", ink="ff9a1a", line="9a9a9a", text="202020", over="ffd08f",
                                 dark=False),
    "widget_theme_android_holo_dark": dict(size=(480, 256), font_size=14, corner=10, radius=2,
                                           slider=(10, 10), scroll=(5, 5), spinner=(40, 40), stepper=(88, 26),
                                           segment=(11, 30), tabbar=40, handle=30,
                                           paper="303030", ink="33b5e5", line="5a5a5a", text="ffffff", over="1c6e8c",
                                           dark=True),
    "widget_theme_android_holo_light": dict(size=(480, 256), font_size=14, corner=10, radius=2,
                                            slider=(10, 10), scroll=(5, 5), spinner=(40, 40), stepper=(88, 26),
                                            segment=(11, 30), tabbar=40, handle=30,
                                            paper="f2f2f2", ink="33b5e5", line="bdbdbd", text="202020", over="a8dcf0",
                                            dark=False),
}

PICKER_HEIGHT = 222


def layout(t):
    paper, ink, line, over = rgb(t["paper"]), rgb(t["ink"]), rgb(t["line"]), rgb(t["over"])
    clear = rgb("000000", 0)
    frames = []
    # Picker wheel: the tall frames
    frames.append(whole("pickerWheel_background", 8, PICKER_HEIGHT, [("rrect", 0, 0, 8, PICKER_HEIGHT, 0, paper)]))
    band = (PICKER_HEIGHT - 40) / 2
    frames.append(whole("pickerWheel_overlay", 8, PICKER_HEIGHT, [
        ("rrect", 0, 0, 8, band - 30, 0, rgb(t["paper"], 0.7)),
        ("line", -1, band, 9, band, 1, line),
        ("line", -1, band + 40, 9, band + 40, 1, line),
        ("rrect", 0, band + 70, 8, PICKER_HEIGHT, 0, rgb(t["paper"], 0.7))]))
    frames.append(whole("pickerWheel_separator", 2, PICKER_HEIGHT, [("rrect", 0, 0, 1, PICKER_HEIGHT, 0, line)]))
    # Button
    c = t["corner"]
    frames += nine("button", c, t["radius"], paper, line, over, ink)
    # Slider
    sw, sh = t["slider"]
    frames += three(["slider_left", "slider_middle", "slider_right"], sw, sh, bar(sw, sh, line))
    frames += three(["slider_fillLeft", "slider_fill", "slider_fillRight"], sw, sh, bar(sw, sh, ink))
    frames += three(["slider_top", "slider_middleVertical", "slider_bottom"], sw, sh, bar(sw, sh, line, True), True)
    frames += three(["slider_fillTop", "slider_fillVertical", "slider_fillBottom"], sw, sh, bar(sw, sh, ink, True), True)
    hs = t["handle"]
    frames.append(whole("slider_handle", hs, hs, [("circle", hs / 2, hs / 2, hs / 2 - 1, rgb("000000", 0.25)),
                                                  ("circle", hs / 2, hs / 2 - 0.5, hs / 2 - 1.5, rgb("ffffff"))]))
    # Scroll bar
    bw, bh = t["scroll"]
    frames += three(["scrollBar_top", "scrollBar_middle", "scrollBar_bottom"], bw, bh,
                    bar(bw, bh, rgb("000000", 0.45), True), True)
    # Switch: a track twice as wide as the overlay (on half, off half)
    ow, oh = 51, 31
    frames.append(whole("switch_background", 2 * ow - oh, oh, [
        ("rrect", 0.5, 0.5, ow, oh - 0.5, 0, ink),
        ("rrect", ow - oh / 2, 0.5, 2 * ow - oh - 0.5, oh - 0.5, 0, rgb(t["line"]))]))
    frames.append(whole("switch_overlay", ow, oh, [("ring", 0.5, 0.5, ow - 0.5, oh - 0.5, oh / 2 - 0.5, 1, line)]))
    frames.append(whole("switch_handle", oh, oh, [("circle", oh / 2, oh / 2, oh / 2 - 1, rgb("000000", 0.2)),
                                                  ("circle", oh / 2, oh / 2, oh / 2 - 2, rgb("ffffff"))]))
    frames.append(whole("switch_handleOver", oh, oh, [("circle", oh / 2, oh / 2, oh / 2 - 1, rgb("000000", 0.3)),
                                                      ("circle", oh / 2, oh / 2, oh / 2 - 2, over)]))
    rs = 30
    frames.append(whole("switch_radioOff", rs, rs, [("circleRing", rs / 2, rs / 2, rs / 2 - 2, 2, line)]))
    frames.append(whole("switch_radioOn", rs, rs, [("circleRing", rs / 2, rs / 2, rs / 2 - 2, 2, ink),
                                                   ("circle", rs / 2, rs / 2, rs / 2 - 7, ink)]))
    frames.append(whole("switch_checkboxOff", rs, rs, [("ring", 2, 2, rs - 2, rs - 2, 4, 2, line)]))
    frames.append(whole("switch_checkboxOn", rs, rs, [("rrect", 1, 1, rs - 1, rs - 1, 5, ink),
                                                      ("line", 8, 15, 13, 21, 3, rgb("ffffff")),
                                                      ("line", 13, 21, 22, 9, 3, rgb("ffffff"))]))
    # Stepper
    pw, ph = t["stepper"]
    dis = rgb(t["line"])
    frames.append(whole("stepper_default", pw, ph, plus_minus(pw, ph, None, ink, disabled=dis)))
    frames.append(whole("stepper_noMinus", pw, ph, plus_minus(pw, ph, None, ink, no_minus=True, disabled=dis)))
    frames.append(whole("stepper_noPlus", pw, ph, plus_minus(pw, ph, None, ink, no_plus=True, disabled=dis)))
    frames.append(whole("stepper_minusActive", pw, ph, plus_minus(pw, ph, "minus", ink, disabled=dis)))
    frames.append(whole("stepper_plusActive", pw, ph, plus_minus(pw, ph, "plus", ink, disabled=dis)))
    # Segmented control: ends and middle, off and on, and the divider
    gw, gh = t["segment"]
    r = min(4, gw)
    for on in (False, True):
        fill = ink if on else paper
        suffix = "On" if on else "Off"
        canvas = [("rrect", 0.5, 0.5, 3 * gw - 0.5, gh - 0.5, r, ink if on else line),
                  ("rrect", 1.5, 1.5, 3 * gw - 1.5, gh - 1.5, max(r - 1, 0), fill)]
        frames += three(["segmentedControl_left" + suffix, "segmentedControl_middle" + suffix,
                         "segmentedControl_right" + suffix], gw, gh, canvas)
    frames.append(whole("segmentedControl_divider", 1, gh, [("rrect", 0, 0, 1, gh, 0, ink)]))
    # Tab bar
    th = t["tabbar"]
    frames.append(whole("tabBar_background", 8, th, [("rrect", 0, 0, 8, th, 0, paper),
                                                     ("line", -1, 0.5, 9, 0.5, 1, line)]))
    frames += three(["tabBar_tabSelectedLeft", "tabBar_tabSelectedMiddle", "tabBar_tabSelectedRight"], 10, th,
                    [("rrect", 2, 2, 28, th - 2, 4, rgb(t["ink"], 0.18))])
    frames.append(whole("tabBar_iconDefault", 32, 32, [("circleRing", 16, 16, 12, 2.5, line)]))
    frames.append(whole("tabBar_iconOver", 32, 32, [("circle", 16, 16, 13, ink)]))
    # Progress view
    frames += three(["progressView_outerLeft", "progressView_outerMiddle", "progressView_outerRight"], 6, 10,
                    [("rrect", 0.5, 0.5, 17.5, 9.5, 4.5, line)])
    frames += three(["progressView_fillLeft", "progressView_fillMiddle", "progressView_fillRight"], 6, 10,
                    [("rrect", 0.5, 0.5, 17.5, 9.5, 4.5, ink)])
    # Spinner: twelve spokes fading round
    s = t["spinner"][0]
    spokes = []
    for i in range(12):
        a = math.radians(i * 30)
        c0, s0 = math.cos(a), math.sin(a)
        spokes.append(("line", s / 2 + c0 * s * 0.22, s / 2 + s0 * s * 0.22, s / 2 + c0 * s * 0.42,
                       s / 2 + s0 * s * 0.42, s / 12, rgb(t["line"] if t["dark"] else "8e8e93", 0.25 + 0.75 * i / 11)))
    frames.append(whole("spinner_spinner", s, s, spokes))
    # Search field
    frames += three(["searchField_leftEdge", "searchField_middle", "searchField_rightEdge"], 10, 30,
                    [("rrect", 0.5, 0.5, 29.5, 29.5, 8, line), ("rrect", 1.5, 1.5, 28.5, 28.5, 7, paper)])
    frames.append(whole("searchField_magnifyingGlass", 16, 16, [("circleRing", 6.5, 6.5, 4.5, 1.5, line),
                                                                ("line", 10, 10, 14.5, 14.5, 2, line)]))
    frames.append(whole("searchField_remove", 16, 16, [("circle", 8, 8, 7.5, line),
                                                       ("line", 5, 5, 11, 11, 1.5, rgb("ffffff")),
                                                       ("line", 11, 5, 5, 11, 1.5, rgb("ffffff"))]))
    return frames


# Frames lie GAP pixels apart; each frame's edge pixels are copied into the
# first pixel of the gap around it, so stretched frames sample their own
# colours at their borders.
GAP = 2


def pack(frames, sheet_w, sheet_h):
    """Shelf packing: tall frames side by side from the left, the rest in
    rows to their right."""
    x = 0
    for f in frames:
        if f["h"] > 100:
            f["x"], f["y"] = x, 0
            x += f["w"] + GAP
    left = x
    cx, cy, row = left, 0, 0
    for f in frames:
        if f["h"] > 100:
            continue
        if cx + f["w"] > sheet_w:
            cx, cy, row = left, cy + row + GAP, 0
        f["x"], f["y"] = cx, cy
        cx += f["w"] + GAP
        row = max(row, f["h"])
        if cy + f["h"] > sheet_h:
            raise SystemExit("layout does not fit %dx%d" % (sheet_w, sheet_h))

# --------------------------------------------------------------- Lua output


def lua_value(v, indent):
    pad = "\t" * indent
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return repr(round(v, 4)) if isinstance(v, float) else str(v)
    if isinstance(v, Raw):
        return v.text
    if isinstance(v, str):
        return '"%s"' % v
    if isinstance(v, (list, tuple)):
        return "{ " + ", ".join(lua_value(x, indent) for x in v) + " }"
    if isinstance(v, dict):
        lines = ["{"]
        for k in sorted(v):
            lines.append("%s\t%s = %s," % (pad, k, lua_value(v[k], indent + 1)))
        lines.append(pad + "}")
        return "\n".join(lines)
    raise TypeError(v)


class Raw:
    def __init__(self, text):
        self.text = text


def sheet_module(name, frames, w, h):
    out = ["-- Frames of %s.png. Written by tools/widget-themes/generate.py; do not edit." % name, "",
           "local sheetData = {}", "", "sheetData.sheet = {", "\tframes = {"]
    for f in frames:
        out.append("\t\t{ x = %d, y = %d, width = %d, height = %d }, -- %s" % (f["x"], f["y"], f["w"], f["h"], f["name"]))
    out += ["\t},", "\tsheetContentWidth = %d," % w, "\tsheetContentHeight = %d," % h, "}", "",
            "sheetData.frameIndex = {"]
    for i, f in enumerate(frames):
        out.append('\t["%s"] = %d,' % (f["name"], i + 1))
    out += ["}", "", "function sheetData.getSheet()", "\treturn sheetData.sheet", "end", "",
            "function sheetData.getFrameIndex(name)", "\treturn sheetData.frameIndex[name]", "end", "",
            "return sheetData", ""]
    return "\n".join(out)


def switch_mask(path):
    """The on/off switch's mask: white where the track shows (a pill the size
    of the overlay), black elsewhere, with a black border; sides a multiple
    of four."""
    ow, oh = 51, 31
    w, h = 60, 40
    pill = ("rrect", (w - ow) / 2, (h - oh) / 2, (w + ow) / 2, (h + oh) / 2, oh / 2, (1, 1, 1, 1))
    frame = {"w": w, "h": h, "ops": [("rrect", 0, 0, w, h, 0, (0, 0, 0, 1)), pill]}
    write_png(path, w, h, render(frame))


def theme_values(name, t):
    sheet, data = name + ".png", name + "_sheet"
    dark = t["dark"]
    text = [round(x, 3) for x in rgb(t["text"])[:3]]
    ink = [round(x, 3) for x in rgb(t["ink"])[:3]]
    line = [round(x, 3) for x in rgb(t["line"])[:3]]
    paper = [round(x, 3) for x in rgb(t["paper"])[:3]]
    holo = name.startswith("widget_theme_android_holo")
    base = {"sheet": sheet, "data": data}

    def entry(**kw):
        d = dict(base)
        d.update(kw)
        return d

    button = entry(width=180, height=50, font=Raw("native.systemFont"), fontSize=t["font_size"],
                   labelColor={"default": text, "over": ink}, emboss=False, alphaFade=False)
    for piece in ["topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
                  "bottomLeft", "bottomMiddle", "bottomRight"]:
        button[piece + "Frame"] = "button_" + piece
        button[piece + "OverFrame"] = "button_" + piece + "Over"
    sw, sh = t["slider"]
    slider = entry(width=200, height=t["handle"], frameWidth=sw, frameHeight=sh,
                   leftFrame="slider_left", middleFrame="slider_middle", rightFrame="slider_right",
                   fillLeftFrame="slider_fillLeft", fillFrame="slider_fill", fillRightFrame="slider_fillRight",
                   topFrame="slider_top", middleVerticalFrame="slider_middleVertical", bottomFrame="slider_bottom",
                   fillTopFrame="slider_fillTop", fillVerticalFrame="slider_fillVertical",
                   fillBottomFrame="slider_fillBottom", handleFrame="slider_handle",
                   handleWidth=t["handle"], handleHeight=t["handle"])
    bw, bh = t["scroll"]
    scroll = entry(width=bw, height=bh, frameWidth=bw, frameHeight=bh, topFrame="scrollBar_top",
                   middleFrame="scrollBar_middle", bottomFrame="scrollBar_bottom")
    switch = entry(width=51, height=31, backgroundFrame="switch_background", backgroundWidth=71,
                   backgroundHeight=31, overlayFrame="switch_overlay", overlayWidth=51, overlayHeight=31,
                   handleDefaultFrame="switch_handle", handleOverFrame="switch_handleOver",
                   handleWidth=31, handleHeight=31, mask=name + "_switch_mask.png",
                   radio=entry(width=30, height=30, frameOn="switch_radioOn", frameOff="switch_radioOff"),
                   checkbox=entry(width=30, height=30, frameOn="switch_checkboxOn", frameOff="switch_checkboxOff"))
    if holo:
        switch["offDirection"] = "left"
    pw, ph = t["stepper"]
    stepper = entry(width=pw, height=ph, defaultFrame="stepper_default", noMinusFrame="stepper_noMinus",
                    noPlusFrame="stepper_noPlus", minusActiveFrame="stepper_minusActive",
                    plusActiveFrame="stepper_plusActive")
    gw, gh = t["segment"]
    segmented = entry(width=gw, height=gh, segmentFrameWidth=gw, segmentFrameHeight=gh,
                      leftSegmentFrame="segmentedControl_leftOff", leftSegmentSelectedFrame="segmentedControl_leftOn",
                      middleSegmentFrame="segmentedControl_middleOff",
                      middleSegmentSelectedFrame="segmentedControl_middleOn",
                      rightSegmentFrame="segmentedControl_rightOff",
                      rightSegmentSelectedFrame="segmentedControl_rightOn", dividerFrame="segmentedControl_divider",
                      labelSize=12 if holo else 13, labelColor={"default": ink, "over": [1, 1, 1]},
                      labelXOffset=0, labelYOffset=0)
    th = t["tabbar"]
    tabbar = entry(backgroundFrame="tabBar_background", backgroundFrameWidth=8, backgroundFrameHeight=th,
                   tabSelectedLeftFrame="tabBar_tabSelectedLeft", tabSelectedMiddleFrame="tabBar_tabSelectedMiddle",
                   tabSelectedRightFrame="tabBar_tabSelectedRight", tabSelectedFrameWidth=10,
                   tabSelectedFrameHeight=th, iconDefaultFrame="tabBar_iconDefault",
                   iconOverFrame="tabBar_iconOver", defaultLabelSize=12 if holo else 10,
                   defaultLabelColor={"default": line, "over": ink})
    if holo:
        tabbar["height"] = 40
    progress = entry(fillXOffset=0, fillYOffset=0, fillOuterLeftFrame="progressView_outerLeft",
                     fillOuterMiddleFrame="progressView_outerMiddle", fillOuterRightFrame="progressView_outerRight",
                     fillOuterWidth=6, fillOuterHeight=10, fillInnerLeftFrame="progressView_fillLeft",
                     fillInnerMiddleFrame="progressView_fillMiddle", fillInnerRightFrame="progressView_fillRight",
                     fillWidth=6, fillHeight=10)
    s = t["spinner"]
    spinner = entry(width=s[0], height=s[1], startFrame="spinner_spinner", deltaAngle=30, incrementEvery=50)
    search = entry(leftFrame="searchField_leftEdge", middleFrame="searchField_middle",
                   rightFrame="searchField_rightEdge", magnifyingGlassFrame="searchField_magnifyingGlass",
                   cancelFrame="searchField_remove", edgeFrameWidth=10, edgeFrameHeight=30,
                   magnifyingGlassFrameWidth=16, magnifyingGlassFrameHeight=16, cancelFrameWidth=16,
                   cancelFrameHeight=16, textFieldWidth=120, textFieldHeight=24)
    picker = entry(backgroundFrame="pickerWheel_background", backgroundFrameWidth=8,
                   backgroundFrameHeight=PICKER_HEIGHT, overlayFrame="pickerWheel_overlay", overlayFrameWidth=8,
                   overlayFrameHeight=PICKER_HEIGHT, separatorFrame="pickerWheel_separator",
                   separatorFrameWidth=2, separatorFrameHeight=PICKER_HEIGHT)
    if holo:
        picker["fontSize"] = 18
    elif name == "widget_theme_ios7":
        picker["fontSize"] = 20
    table = {"colours": {"rowColor": {"default": paper + [1], "over": ink + [0.3]},
                         "lineColor": line + [1], "catColor": {"default": line + [1], "over": line + [1]},
                         "defaultLabelColor": text + [1]}}
    return {"button": button, "slider": slider, "scrollBar": scroll, "switch": switch, "stepper": stepper,
            "segmentedControl": segmented, "tabBar": tabbar, "progressView": progress, "spinner": spinner,
            "searchField": search, "pickerWheel": picker, "tableView": table}


def theme_module(name, t):
    out = ["-- Widget theme %s. Written by tools/widget-themes/generate.py; do not edit." % name, "",
           "local theme = {}", 'package.loaded["%s"] = theme' % name, ""]
    values = theme_values(name, t)
    for key in sorted(values):
        out.append("theme.%s = %s" % (key, lua_value(values[key], 0)))
        out.append("")
    out += ['if display.getDefault("isByteColorRange") then',
            "\tlocal function scale(c)", "\t\tfor i = 1, #c do", "\t\t\tc[i] = c[i] * 255", "\t\tend", "\tend",
            "\tlocal colours = theme.tableView.colours",
            "\tscale(colours.rowColor.default)", "\tscale(colours.rowColor.over)", "\tscale(colours.lineColor)",
            "\tscale(colours.catColor.default)", "\tscale(colours.catColor.over)",
            "\tscale(colours.defaultLabelColor)", "end", "", "return theme", ""]
    return "\n".join(out)


def main():
    modules, resources = sys.argv[1], sys.argv[2]
    for name, t in THEMES.items():
        frames = layout(t)
        w, h = t["size"]
        pack(frames, w, h)
        pixels = bytearray(w * h * 4)
        for f in frames:
            data = render(f)
            fw, fh = f["w"], f["h"]
            for row in range(-1, fh + 1):
                y = f["y"] + row
                if y < 0 or y >= h:
                    continue
                src = min(max(row, 0), fh - 1)
                line = data[src * fw * 4:(src + 1) * fw * 4]
                line = line[0:4] + line + line[-4:]
                x0 = f["x"] - 1
                if x0 < 0:
                    line, x0 = line[4:], 0
                if x0 + len(line) // 4 > w:
                    line = line[:(w - x0) * 4]
                start = (y * w + x0) * 4
                pixels[start:start + len(line)] = line
        write_png(os.path.join(resources, name + ".png"), w, h, pixels)
        switch_mask(os.path.join(resources, name + "_switch_mask.png"))
        with open(os.path.join(modules, name + "_sheet.lua"), "w") as f:
            f.write(sheet_module(name, frames, w, h))
        with open(os.path.join(modules, name + ".lua"), "w") as f:
            f.write(theme_module(name, t))


if __name__ == "__main__":
    main()
