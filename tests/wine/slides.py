"""The files of the install folder, which the installer copies and every
demo set holds: the thirty slides in the show's order ("a.jpg" to
"zd.jpg"), then the preview bitmap ("cpl.bmp"). Read from the list that
the program's units, the build and the scripts read."""

import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "zarp",
                       "InstallFolder.txt")) as _names:
    INSTALL_FOLDER_FILES = _names.read().split()
SLIDE_NAMES = INSTALL_FOLDER_FILES[:-1]
