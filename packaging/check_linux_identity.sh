#!/usr/bin/env bash
# Validates the program's identity on Linux: the desktop entry, the AppStream
# metainfo and the hicolor icons that the desktop entry names.
#   check_linux_identity.sh PACKAGING_DIR
set -euo pipefail

dir=$1
failed=0
complain() {
  echo "$1" >&2
  failed=1
}

desktop-file-validate "$dir/com.morv.desktop.desktop" || complain "the desktop entry is not valid"
appstreamcli validate --no-net "$dir/com.morv.desktop.metainfo.xml" || complain "the metainfo is not valid"

icon=$(sed -n 's/^Icon=//p' "$dir/com.morv.desktop.desktop")
for size in 16 24 32 48 64 256; do
  png=$dir/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    complain "no $size px icon named $icon"
    continue
  fi
  # Width and height are the big-endian words at bytes 16 and 20 of the PNG header.
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || complain "$png is $width x $height"
done

exit "$failed"
