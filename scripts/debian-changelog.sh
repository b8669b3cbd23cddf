#!/usr/bin/env bash
# debian-changelog.sh CHANGELOG.md: prints the Debian changelog, made from the
# one kept by hand: each "## VERSION (DATE)" a stanza, each "- " item a "* ".
# Stanzas of one day get noon, 11:00, ... so each is newer than the next.
set -euo pipefail
maintainer='renpairs maintainers <maintainers@renpairs.invalid>'
awk -v maintainer="$maintainer" '
function close_stanza() { if (version != "") printf "\n -- %s  %s\n\n", maintainer, date }
/^## / {
    close_stanza()
    version = $2
    day = $3; gsub(/[()]/, "", day)
    cmd = "LC_ALL=C date -u -R -d \"" day " " (12 - stanzas++) ":00\""
    cmd | getline date
    close(cmd)
    printf "renpairs (%s) unstable; urgency=medium\n\n", version
    next
}
version == "" { next }
/^- / { sub(/^- /, "  * "); print; next }
/^  / { sub(/^  /, "    "); print; next }
END { close_stanza() }
' "$1" | sed '${/^$/d}'
