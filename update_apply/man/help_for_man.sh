#!/bin/sh
# update-apply ($UPDATE_APPLY) as help2man reads it: its own --help and
# --version, with the one heading that help2man has no section name for
# marked as a section of the page.
set -e
"$UPDATE_APPLY" "$@" | sed 's/^Exit status:$/*Exit status*/'
