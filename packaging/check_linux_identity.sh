#!/usr/bin/env bash
# Validates the program's identity on Linux: the desktop entry (with its Russian
# texts and its use of notifications declared), the AppStream metainfo (with
# pedantic hints, none allowed, and its Russian texts), the screenshot that the
# metainfo declares (packaging/screenshots, published at its address) and the
# hicolor icons that the desktop entry names.
#   check_linux_identity.sh PACKAGING_DIR METAINFO
set -euo pipefail

dir=$1
metainfo=$2
failed=0
complain() {
  echo "$1" >&2
  failed=1
}
# Width and height are the big-endian words at bytes 16 and 20 of the PNG header.
png_size() {
  od -An -tu4 --endian=big -j16 -N8 "$1" | xargs
}

entry=$dir/com.morv.desktop.desktop
desktop-file-validate "$entry" || complain "the desktop entry is not valid"
for key in Name Comment; do
  grep -q "^$key\[ru\]=" "$entry" || complain "the desktop entry has no $key[ru]"
done
grep -qx 'X-GNOME-UsesNotifications=true' "$entry" || complain "the desktop entry does not declare its notifications"
for element in name summary p caption; do
  grep -q "<$element xml:lang=\"ru\">" "$metainfo" || complain "the metainfo has no Russian $element"
done
report=$(appstreamcli validate --pedantic --no-net "$metainfo") || complain "the metainfo is not valid"
echo "$report"
if grep -q '^[A-Z]: ' <<<"$report"; then complain "the metainfo has issues"; fi

shot=$(sed -n 's#.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/]*\.png\)</image>.*#\1 \2 \3#p' "$metainfo")
read -r shot_width shot_height shot_file <<<"$shot"
if [ -z "$shot_file" ] || [ ! -f "$dir/screenshots/$shot_file" ]; then
  complain "the metainfo's screenshot '$shot_file' is not in $dir/screenshots"
elif [ "$(png_size "$dir/screenshots/$shot_file")" != "$shot_width $shot_height" ]; then
  complain "the screenshot is $(png_size "$dir/screenshots/$shot_file"), the metainfo says $shot_width $shot_height"
fi

icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 24 32 48 64 256; do
  png=$dir/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    complain "no $size px icon named $icon"
    continue
  fi
  [ "$(png_size "$png")" = "$size $size" ] || complain "$png is $(png_size "$png")"
done

exit "$failed"
