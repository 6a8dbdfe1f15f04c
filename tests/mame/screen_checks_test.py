#!/usr/bin/env python3
"""The screen checks of the MAME tests, on rows as drive.lua writes them
(right-stripped): a check that passed every screen would hide a lost
Ctrl-C echo."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mame_test  # noqa: E402

DOTS_79 = "." * 79


class BreakEcho(unittest.TestCase):
    def test_cases(self):
        cases = [
            (["A:\\>BRK SEARCH.RC", "....^C"], True),
            ([DOTS_79 + "^", "C"], True),          # wrapped at column 80
            ([DOTS_79 + ".", "^C"], True),         # the row full, ^C below
            ([DOTS_79 + "^", "X"], False),         # a ^ alone at the end
            (["...^", "C"], False),                # not wrapped: the row is short
            (["....", "C^"], False),
            ([], False),
        ]
        for rows, expected in cases:
            with self.subTest(rows=rows):
                self.assertEqual(mame_test.shows_break_echo(rows), expected)


if __name__ == "__main__":
    unittest.main()
