#!/usr/bin/env bash
# Runs a command with a display for the windows it opens (the editor's tests, the module's editor
# under Wine, the manual's pictures, the browser of the release tests): the display there is, or a
# virtual one (Xvfb) made for the command and gone after it. The one place that decides whether a
# virtual display is needed, and its size: room for the plug-in's window at content scale 2
# (1480 x 660) and for the browser's window.
#
# Usage: scripts/with-display.sh COMMAND [ARGUMENTS...]
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
