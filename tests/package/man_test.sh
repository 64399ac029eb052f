#!/usr/bin/env bash
# The manual page: groff finds nothing to warn about, and it holds the
# sections users of manual pages look for.
set -euo pipefail
page=$1
if ! command -v groff >/dev/null; then
  echo "skipped: groff is missing"
  exit 77
fi
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL: groff warns:"
  echo "$warnings"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "FAIL: no section $section"; exit 1; }
done
echo ok
