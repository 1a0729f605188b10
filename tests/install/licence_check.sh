#!/usr/bin/env bash
# Checks that a Debian copyright file (machine-readable format) names the holders of
# LICENSE and one licence for all files, and that its stand-alone paragraph of that
# licence is the text of LICENSE after the copyright line, word for word.
#
#   licence_check.sh LICENSE COPYRIGHT
set -euo pipefail
licence=$1 copyright=$2

# The holders and the licence named for "Files: *".
holders=$(sed -n 's/^Copyright (c) //p' "$licence")
files=$(awk '/^Files: \*$/ { on = 1 } on && /^$/ { exit } on' "$copyright")
grep -qxF "Copyright: $holders" <<<"$files" ||
    { echo "$copyright: Files: * does not name \"$holders\"" >&2; exit 1; }
name=$(sed -n 's/^License: //p' <<<"$files")
[ -n "$name" ] || { echo "$copyright: no licence for Files: *" >&2; exit 1; }

# Its own paragraph: "License: NAME" alone, the text under it indented by one space, a
# line of " ." for an empty one.
text=$(awk -v name="$name" '
    $0 == "License: " name && blank { on = 1; next }
    on && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
    { on = 0; blank = ($0 == "") }' "$copyright")
[ -n "$text" ] || { echo "$copyright: no paragraph with the text of $name" >&2; exit 1; }

diff -u <(sed -n '/^Permission/,$p' "$licence") <(printf '%s\n' "$text")
