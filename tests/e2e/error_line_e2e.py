"""The control page's error line in the program itself (tests/harness/session.sh):
a failed command's message is in view at the window's size. The notification
setting cannot be saved here (a folder stands where its file belongs), so ticking
the check box at the top of the page puts a message on the error line. While it
shows one, the line keeps the window's bottom edge: the page scrolls in the room
above it, so that the line covers no text of the page."""

import os
import subprocess
import unittest

from desktop_driver import (Atspi, ControlPage, Program, data_folder, find_all, parse_e2e_options, run, screenshot,
                            text_of, wait_for, x_size)

# Text and background colours of the style sheet: the status box, the error line
# and the footer.
STATUS_COLOURS = ("#e8ecf4", "#182131")
ERROR_COLOURS = ("#edb5b5", "#0d1017")
FOOTER_COLOURS = ("#aab4c7", "#0d1017")

options = None


def box(accessible):
    """The element's place on the screen: x, y, width, height."""
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.width, extents.height


def inside(inner, outer):
    x, y, width, height = inner
    outer_x, outer_y, outer_width, outer_height = outer
    return outer_x <= x and x + width <= outer_x + outer_width and outer_y <= y and y + height <= outer_y + outer_height


def share_in_colour(image, area, colour):
    """The share of the pixels of `area` (x, y, width, height) in the image that
    have about that colour."""
    x, y, width, height = area
    # The matching pixels become pure red and all others black; the red channel's
    # mean is then their share.
    share = subprocess.run(["convert", image, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-fuzz", "15%",
                            "-fill", "#ff0000", "-opaque", colour, "-fuzz", "0", "-fill", "black", "+opaque", "#ff0000",
                            "-format", "%[fx:mean.r]", "info:"], capture_output=True, text=True, check=True).stdout
    return float(share)


def window_area(window_id):
    info = dict(line.strip().split(": ", 1) for line in run("xwininfo", "-id", window_id).splitlines() if ": " in line)
    return tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def error_line(page):
    """The paragraph with the alert role, which the engine exposes as a notification."""
    lines = find_all(page, "notification")
    return lines[0] if lines else None


def save_window_when_painted(window_id, accessible, last_characters, colours, name):
    """Waits until the engine has painted the last characters of the element's
    text on the screen, in their colours (text, background), and keeps that
    screen's picture of the window as the artifact `name`."""
    screen = os.path.join(options.artifacts, "screen.png")
    text = text_of(accessible)
    text_colour, background = colours

    def painted():
        place = Atspi.Text.get_range_extents(accessible, len(text) - last_characters, len(text),
                                             Atspi.CoordType.SCREEN)
        area = (place.x, place.y, place.width, place.height)
        image = screenshot("root", screen)
        return share_in_colour(image, area, text_colour) >= 0.05 and share_in_colour(image, area, background) >= 0.3

    wait_for(f"{text!r} painted", painted)
    x, y, width, height = window_area(window_id)
    subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    os.path.join(options.artifacts, name)], check=True)


class ErrorLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(os.path.join(data_folder(), "notifications", "in-the-way"))
        cls.program = Program(options.program, options.artifacts)
        # The page that has answered its first poll: the document found first may be
        # the window's empty one, which its own page replaces.
        control = ControlPage()
        cls.window_id, cls.page = control.window, control.page

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()

    def test_a_failed_commands_message_is_in_view_at_the_windows_size(self):
        size = x_size(self.window_id)
        view = box(self.page.get_parent())  # the web view's scrolled area
        line = wait_for("the error line", lambda: error_line(self.page))
        self.assertEqual(text_of(line), "")

        status = wait_for("the sign-in status", lambda: [bar for bar in find_all(self.page, "status bar")
                                                             if text_of(bar) == "Войдите через системный браузер."])[0]
        status_place = box(status)
        save_window_when_painted(self.window_id, status, len("браузер."), STATUS_COLOURS, "control-window.png")
        # Ticked through its accessible action, as a click would, and without scrolling.
        find_all(self.page, "check box", "Уведомлять о завершении сессии в фоне")[0].do_action(0)
        self.assertTrue(wait_for("a message on the error line", lambda: text_of(line)))
        save_window_when_painted(self.window_id, line, len(text_of(line)), ERROR_COLOURS, "error-line.png")

        self.assertEqual(text_of(line), "Не удалось сохранить настройку.")
        self.assertEqual(box(status), status_place, "the page should not have scrolled")
        self.assertTrue(inside(box(line), view), f"the error line at {box(line)} is not inside the view at {view}")
        self.assertEqual(x_size(self.window_id), size)

        # The page's last text, brought into view at the bottom, stops above the line.
        footer = find_all(self.page, "footer")[0]
        footer_place = box(footer)
        self.assertTrue(Atspi.Component.scroll_to(footer, Atspi.ScrollType.BOTTOM_EDGE))
        wait_for("the page to scroll", lambda: box(footer) != footer_place)
        save_window_when_painted(self.window_id, footer, len("localhost."), FOOTER_COLOURS,
                                 "error-line-at-the-page-end.png")
        _, footer_y, _, footer_height = box(footer)
        self.assertLessEqual(footer_y + footer_height, box(line)[1], "the error line covers the footer")
        self.assertEqual(text_of(line), "Не удалось сохранить настройку.")


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=argv, verbosity=2)
