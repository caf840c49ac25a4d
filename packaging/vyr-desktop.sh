#!/bin/sh
# The program lives with its tunnel library and plugin in one folder.
exec /usr/lib/vyr-desktop/vyr_desktop "$@"
