#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata installed under
# DATADIR (a prefix's share folder, or /usr/share), the way software centres
# and bundle formats read them. Any message fails, a warning or a pedantic
# hint alike, except the one hint that the id asks for: AppStream would like
# component ids in lower case, and the id keeps the capital its desktop
# entry and its windows are known by.
#
# Usage: scripts/validate-desktop-files.sh DATADIR
set -uo pipefail
data=$1
id=org.lumigrove.Lumigrove
status=0

report=$(desktop-file-validate "$data/applications/$id.desktop" 2>&1)
if [ $? -ne 0 ] || [ -n "$report" ]; then
  echo "desktop-file-validate $data/applications/$id.desktop:"
  echo "$report"
  status=1
fi

report=$(appstreamcli validate --no-net --pedantic --no-color "$data/metainfo/$id.metainfo.xml" 2>&1)
found=$?
issues=$(grep -E '^[EWIP]: ' <<<"$report" | grep -vE "^P: $id:[0-9]+: cid-contains-uppercase-letter $id\$")
if [ $found -ne 0 ] || [ -n "$issues" ]; then
  echo "appstreamcli validate --pedantic $data/metainfo/$id.metainfo.xml:"
  echo "$report"
  status=1
fi
exit $status
