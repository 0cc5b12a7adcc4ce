#!/usr/bin/env bash
# No two tracked paths, files or folders, may differ only in case: on the
# case-insensitive file systems Windows and macOS use by default they are one,
# and a checkout there is broken. Usage: paths_case_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: no tracked paths to check"
    exit 77
fi
# Every tracked file and every folder above one, then those whose names
# are equal but for case, each listed once with its twins.
clashes=$(git ls-files | awk -F/ '{ p = $1; print p; for (i = 2; i <= NF; i++) { p = p "/" $i; print p } }' |
          LC_ALL=C sort -u | LC_ALL=C sort -f | LC_ALL=C uniq -Di)
if [ -n "$clashes" ]; then
    echo "Tracked paths that differ only in case:"
    echo "$clashes"
    exit 1
fi
echo "$(git ls-files | wc -l) tracked files, no two paths differing only in case"
