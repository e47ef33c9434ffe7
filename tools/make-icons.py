#!/usr/bin/env python3
"""Writes the program's picture lists into resources/icons/.

The general pictures are copied from the Adwaita icon theme (Debian package adwaita-icon-theme,
CC-BY-SA-3.0 or LGPL-3, "GNOME Project"); the chess pictures, the connection marks and the slot
numbers are our own, drawn here as SVG. Run it again after a change; the output is committed.
"""
import os
import re
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "icons")
ADWAITA = "/usr/share/icons/Adwaita/scalable"

# imgButtons, by index: (name, source). A source "adwaita:dir/name" is copied; "own" is drawn.
BUTTONS = [
    ("folder_open", "adwaita:status/folder-open"),
    ("copy", "adwaita:actions/edit-copy"),
    ("add", "adwaita:actions/document-save"),  # the settings window's Save
    ("text", "adwaita:actions/edit-undo"),  # the settings window's Cancel
    ("information", "adwaita:status/dialog-information"),
    ("list", "adwaita:actions/view-list"),
    ("users", "adwaita:legacy/system-users"),
    ("key", "adwaita:status/dialog-password"),
    ("cancel", "adwaita:actions/process-stop"),
    ("board", "own"),
    ("board_with_pieces", "own"),
    ("prior_board", "adwaita:actions/go-previous"),
    ("next_board", "adwaita:actions/go-next"),
    ("update", "adwaita:actions/view-refresh"),
    ("user", "adwaita:status/avatar-default"),
    ("edit_board", "own"),
    ("checkmate", "own"),
    ("draw", "own"),
    ("hide_information", "adwaita:actions/view-conceal"),
    ("view_information", "adwaita:actions/view-reveal"),
    ("ChessBoard", "own"),
    ("Lessons", "own"),
    ("moves32", "own"),
    ("start_board-53", "own"),
    ("add_green_64", "own"),
    ("apply", "adwaita:actions/object-select"),
    ("import", "adwaita:actions/document-open"),
    ("export", "adwaita:actions/document-send"),
    ("document", "adwaita:mimetypes/x-office-document"),
    ("add_document", "adwaita:actions/document-new"),
    ("empty", "own"),
    ("edit_document", "adwaita:actions/document-edit"),
    ("arrow_left_in_circle", "own"),
    ("arrow_right_in_circle", "own"),
    ("history", "adwaita:actions/document-open-recent"),
    ("configuration", "adwaita:emblems/emblem-system"),
    ("move_arrows", "own"),
    ("AnswerStockFishEnable", "own"),
    ("AnswerManualEnable", "own"),
    ("AnswerNoneEnable", "own"),
    ("move_enabled", "own"),
    ("move_disabled", "own"),
    ("marker_moves", "own"),
    ("demo_chessboard", "own"),
    ("view_start_fen", "own"),
    ("sound", "adwaita:status/audio-volume-high"),
    ("no_sound", "adwaita:status/audio-volume-muted"),
    ("pause", "adwaita:actions/media-playback-pause"),
    ("play", "adwaita:actions/media-playback-start"),
    ("stop", "adwaita:actions/media-playback-stop"),
    ("add_to_list", "adwaita:actions/list-add"),
    ("data_in_list", "adwaita:actions/view-list-bullet"),
    ("delete", "adwaita:actions/edit-delete"),
    ("board_rotate", "own"),
    ("Connected", "own"),
    ("Disconnected", "own"),
]

LIGHT, DARK, INK = "#f0d9b5", "#b58863", "#2e3436"
GREEN, RED, BLUE = "#26a269", "#c01c28", "#1c71d8"

# Piece outlines of our own piece set (resources/pieces/0.pset), in its 164 x 155 box.
PIECES = {}
with open(os.path.join(ROOT, "resources", "pieces", "0.pset"), encoding="utf-8") as f:
    for line in f:
        name, _, value = line.strip().partition("=")
        if len(name) == 1:
            PIECES[name] = value


def svg(body, size=32):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s'
            "</svg>\n" % (size, size, size, size, body))


def board(x, y, side, cells):
    step = side / cells
    out = ['<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (x, y, side, side, LIGHT)]
    for r in range(cells):
        for c in range(cells):
            if (r + c) % 2:
                out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                           % (x + c * step, y + r * step, step, step, DARK))
    out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="none" stroke="%s" '
               'stroke-width="1"/>' % (x + .5, y + .5, side - 1, side - 1, "#7a5a3a"))
    return "".join(out)


def piece(letter, x, y, height, white=True):
    s = height / 155.0
    fill, stroke = ("#ffffff", INK) if white else (INK, "#ffffff")
    return ('<g transform="translate(%g %g) scale(%g)"><path d="%s" fill="%s" stroke="%s" '
            'stroke-width="%g" stroke-linejoin="round"/></g>'
            % (x - 82 * s, y, s, PIECES[letter], fill, stroke, 1.2 / s))


def badge(cx, cy, r, colour, mark):
    out = '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="#ffffff" stroke-width="1"/>' % (
        cx, cy, r, colour)
    if mark == "check":
        out += ('<path d="M%g %g l%g %g l%g %g" fill="none" stroke="#ffffff" stroke-width="%g" '
                'stroke-linecap="round" stroke-linejoin="round"/>'
                % (cx - r * .5, cy, r * .35, r * .4, r * .6, -r * .8, r * .3))
    elif mark == "cross":
        d = r * .42
        out += ('<path d="M%g %gL%g %gM%g %gL%g %g" stroke="#ffffff" stroke-width="%g" '
                'stroke-linecap="round"/>'
                % (cx - d, cy - d, cx + d, cy + d, cx + d, cy - d, cx - d, cy + d, r * .3))
    elif mark == "plus":
        d = r * .5
        out += ('<path d="M%g %gH%gM%g %gV%g" stroke="#ffffff" stroke-width="%g" '
                'stroke-linecap="round"/>' % (cx - d, cy, cx + d, cx, cy - d, cy + d, r * .3))
    elif mark == "play":
        out += '<path d="M%g %gL%g %gL%g %gZ" fill="#ffffff"/>' % (
            cx - r * .3, cy - r * .45, cx + r * .5, cy, cx - r * .3, cy + r * .45)
    return out


def arrow(x1, y1, x2, y2, colour, width=2.6):
    import math
    a = math.atan2(y2 - y1, x2 - x1)
    hx, hy = x2 - 5 * math.cos(a), y2 - 5 * math.sin(a)
    left = (hx + 3.5 * math.sin(a), hy - 3.5 * math.cos(a))
    right = (hx - 3.5 * math.sin(a), hy + 3.5 * math.cos(a))
    return ('<path d="M%g %gL%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
            '<path d="M%g %gL%g %gL%g %gZ" fill="%s"/>'
            % (x1, y1, hx, hy, colour, width, x2, y2, left[0], left[1], right[0], right[1], colour))


def circle_arrow(direction):
    body = '<circle cx="16" cy="16" r="13" fill="%s"/>' % BLUE
    if direction < 0:
        body += arrow(23, 16, 8, 16, "#ffffff", 3)
    else:
        body += arrow(9, 16, 24, 16, "#ffffff", 3)
    return svg(body)


OWN = {
    "board": svg(board(3, 3, 26, 4)),
    "board_with_pieces": svg(board(3, 3, 26, 4) + piece("K", 11, 6, 20, True)
                             + piece("P", 22, 13, 13, False)),
    "edit_board": svg(board(2, 2, 22, 4)
                      + '<path d="M28 12 L31 15 L17 29 L13 30 L14 26 Z" fill="#f6d32d" '
                        'stroke="%s" stroke-width="1" stroke-linejoin="round"/>' % INK),
    "checkmate": svg(piece("K", 14, 3, 26, False) + badge(24, 24, 7, RED, "cross")),
    "draw": svg('<rect x="2" y="4" width="28" height="24" rx="5" fill="#deddda" stroke="%s"/>'
                '<text x="16" y="23" font-family="DejaVu Sans" font-weight="bold" font-size="17"'
                ' text-anchor="middle" fill="%s">½</text>' % (INK, INK)),
    "ChessBoard": svg(board(2, 2, 28, 8)),
    "Lessons": svg('<rect x="2" y="3" width="28" height="19" rx="2" fill="#2d5f3f" '
                   'stroke="#7a5a3a" stroke-width="1.5"/>'
                   + piece("N", 12, 6, 13, True) + piece("P", 22, 9, 10, True)
                   + '<path d="M9 22 L6 30 M23 22 L26 30" stroke="#7a5a3a" stroke-width="2" '
                     'stroke-linecap="round"/>'),
    "moves32": svg(''.join('<rect x="13" y="%d" width="16" height="3" rx="1.5" fill="%s"/>'
                           % (y, INK) for y in (6, 14, 22))
                   + piece("N", 7, 8, 16, True)),
    "start_board-53": svg(board(2, 2, 24, 4) + badge(24, 24, 7, GREEN, "play")),
    "add_green_64": svg(badge(16, 16, 13, GREEN, "plus")),
    "empty": svg(""),
    "arrow_left_in_circle": circle_arrow(-1),
    "arrow_right_in_circle": circle_arrow(1),
    "move_arrows": svg(board(2, 2, 28, 4) + arrow(8, 25, 23, 9, GREEN, 3)),
    "AnswerStockFishEnable": svg(
        '<rect x="6" y="6" width="20" height="20" rx="3" fill="%s"/>' % INK
        + ''.join('<rect x="%d" y="2" width="2" height="4" fill="%s"/>'
                  '<rect x="%d" y="26" width="2" height="4" fill="%s"/>'
                  '<rect x="2" y="%d" width="4" height="2" fill="%s"/>'
                  '<rect x="26" y="%d" width="4" height="2" fill="%s"/>'
                  % (p, INK, p, INK, p, INK, p, INK) for p in (10, 15, 20))
        + piece("N", 16, 8.5, 15, True)),
    "AnswerManualEnable": svg('<circle cx="13" cy="9" r="6" fill="%s"/>'
                              '<path d="M2 29 C2 19 24 19 24 29 Z" fill="%s"/>' % (BLUE, BLUE)
                              + piece("P", 25, 14, 15, True)),
    "AnswerNoneEnable": svg('<circle cx="16" cy="16" r="12" fill="none" stroke="#77767b" '
                            'stroke-width="4"/><path d="M7.5 24.5 L24.5 7.5" stroke="#77767b" '
                            'stroke-width="4"/>'),
    "move_enabled": svg(piece("P", 13, 4, 24, True) + badge(24, 24, 7, GREEN, "check")),
    "move_disabled": svg(piece("P", 13, 4, 24, True) + badge(24, 24, 7, RED, "cross")),
    "marker_moves": svg(board(2, 2, 28, 4) + ''.join(
        '<circle cx="%g" cy="%g" r="2.6" fill="%s"/>' % (x, y, GREEN)
        for x, y in ((12.5, 12.5), (19.5, 12.5), (12.5, 19.5), (26.5, 5.5)))),
    "demo_chessboard": svg(board(2, 2, 24, 4)
                           + '<ellipse cx="23" cy="24" rx="8" ry="5.5" fill="#ffffff" '
                             'stroke="%s" stroke-width="1.3"/><circle cx="23" cy="24" r="2.8" '
                             'fill="%s"/>' % (INK, BLUE)),
    "view_start_fen": svg(board(2, 6, 24, 4)
                          + '<path d="M24 2 V18" stroke="%s" stroke-width="1.6"/>'
                            '<path d="M24.8 2.5 L31 5.5 L24.8 8.5 Z" fill="%s"/>' % (INK, RED)),
    "board_rotate": svg(board(6, 6, 20, 4)
                        + '<path d="M4 13 A12 12 0 0 1 24 5" fill="none" stroke="%s" '
                          'stroke-width="2.4" stroke-linecap="round"/>'
                          '<path d="M27 2 L27 10 L19 8 Z" fill="%s"/>' % (BLUE, BLUE)),
    "Connected": svg(badge(16, 16, 14, GREEN, "check")),
    "Disconnected": svg(badge(16, 16, 14, RED, "cross")),
}


def number_svg(n):
    if n == 0:  # the slot marker
        return svg('<path d="M8 3 H24 V29 L16 22 L8 29 Z" fill="%s"/>' % BLUE)
    size = 15 if n < 10 else 13
    return svg('<rect x="2" y="2" width="28" height="28" rx="7" fill="%s"/>'
               '<text x="16" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="%d" '
               'text-anchor="middle" fill="#ffffff">%d</text>' % (BLUE, 16 + size * 0.36, size, n))


def main():
    buttons = os.path.join(OUT, "buttons")
    numbers = os.path.join(OUT, "numbers")
    for folder in (buttons, numbers):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    for index, (name, source) in enumerate(BUTTONS):
        target = os.path.join(buttons, "%02d-%s.svg" % (index, name))
        if source == "own":
            with open(target, "w", encoding="utf-8") as f:
                f.write(OWN[name])
        else:
            path = os.path.join(ADWAITA, source.split(":", 1)[1] + "-symbolic.svg")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(re.sub(r"\n\s*", "", text) + "\n")
    for n in range(17):
        with open(os.path.join(numbers, "%02d.svg" % n), "w", encoding="utf-8") as f:
            f.write(number_svg(n))
    print("wrote %d buttons and 17 numbers into %s" % (len(BUTTONS), OUT))


if __name__ == "__main__":
    sys.exit(main())
