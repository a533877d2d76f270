"""The thirty slide names in the show's order ("a.jpg" to "zd.jpg"), read
from the list that the program's units, the build and the scripts read."""

import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "zarp",
                       "SlideCatalogue.txt")) as _names:
    SLIDE_NAMES = _names.read().split()
