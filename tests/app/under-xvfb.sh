#!/bin/sh
# Runs a test program on its own virtual X display, large enough for the editor's window.
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
