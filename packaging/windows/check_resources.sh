#!/usr/bin/env bash
# Builds the Windows resources with the cross resource compiler, as a .res file
# and as a COFF object, and checks what the .res file holds: the version strings,
# the icon group 32512 with its six 32-bit images and the application manifest.
#   check_resources.sh WINDRES SOURCE_DIR OUTPUT_DIR
set -euo pipefail

windres=$1 source=$2 out=$3
mkdir -p "$out"
options=(--preprocessor=cpp --include-dir "$source/app/icons" --include-dir "$source/packaging/windows")

"$windres" "${options[@]}" -O res -i "$source/packaging/windows/morv.rc" -o "$out/morv.res"
"$windres" "${options[@]}" -O coff -i "$source/packaging/windows/morv.rc" -o "$out/morv.o"
"$windres" -J res -O rc -i "$out/morv.res" -o "$out/morv.decompiled.rc"

failed=0
expect() {
  if ! grep -qF -- "$1" "$out/morv.decompiled.rc"; then
    echo "missing from the resources: $1" >&2
    failed=1
  fi
}

expect 'BLOCK "000004b0"'
expect 'VALUE "CompanyName", "morv"'
expect 'VALUE "FileDescription", "MORV Preview"'
expect 'VALUE "FileVersion", "0.6.0"'
expect 'VALUE "ProductName", "MORV Preview"'
expect 'VALUE "ProductVersion", "0.6.0"'
expect '32512 14 /* RT_GROUP_ICON */'
expect 'Has 6 elements.'
# Width and height of each image as octal bytes (256 is written as 0), 32 bits a pixel.
for size in 020 030 040 060 100 000; do
  expect "\"\\$size\\$size\\000\\000\", 1, 32,"
done
expect '1 24 /* RT_MANIFEST */'

# The manifest is stored as it is; its text is in the .res file.
manifest=$(tr -d '\0' <"$out/morv.res")
for text in 'name="Microsoft.Windows.Common-Controls"' 'version="6.0.0.0"' 'processorArchitecture="*"'; do
  if [[ $manifest != *"$text"* ]]; then
    echo "missing from the manifest: $text" >&2
    failed=1
  fi
done

exit "$failed"
