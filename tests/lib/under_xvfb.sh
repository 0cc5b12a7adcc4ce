#!/usr/bin/env bash
# under_xvfb.sh COMMAND...: runs COMMAND on a private Xvfb display, for tests
# whose windows need a real X server (Wine's); exits with its status.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
fail() {
    echo "FAIL: $*"
    exit 1
}
needs Xvfb
start_xvfb
"$@"
