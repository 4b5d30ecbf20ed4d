#!/bin/sh
# Demo step: windowdemo drives ScanStudio's real window on an X server of its
# own (Xvfb), as a desktop shows it, pressing its buttons as a user would: the
# scanner found, a save folder chosen, a feeder scan corrected on the result
# page, in the detail viewer and in the border dialog and saved as PDF, a
# flatbed page saved as JPG under a name of the user's, and a printed page's
# text through OCR. The screenshots, the saved files and the text stay in this
# step's folder.
set -eu
build=$1 root=$2 out=$3
shift 3
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/scanstudio/src/client/demo/windowdemo" --out "$out" "$@"
