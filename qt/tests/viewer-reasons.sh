#!/bin/sh
# cdrview on the shared fixtures that are no drawing at all or a drawing
# without a preview: each exits 1 and says the manifest's reason.
#   viewer-reasons.sh CDRVIEW PLUGIN-DIR FIXTURES-DIR
set -eu
viewer="$1" plugins="$2" fixtures="$3"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
checked=0
tab="$(printf '\t')"
while IFS="$tab" read -r name status width height top_down rows message; do
  case "$status" in
    CDRP_TOO_SHORT|CDRP_NOT_RIFF|CDRP_OTHER_RIFF|CDRP_NO_PREVIEW) ;;
    *) continue ;;
  esac
  if QT_PLUGIN_PATH="$plugins" QT_QPA_PLATFORM=offscreen "$viewer" "$fixtures/$name.cdr" 2>"$out"; then
    echo "viewer-reasons: cdrview showed $name" >&2
    exit 1
  fi
  if ! grep -qF "$fixtures/$name.cdr: $message" "$out"; then
    echo "viewer-reasons: cdrview on $name did not say \"$message\":" >&2
    cat "$out" >&2
    exit 1
  fi
  checked=$((checked + 1))
done <"$fixtures/manifest.tsv"
[ "$checked" -ge 5 ] || { echo "viewer-reasons: only $checked such rows in the manifest" >&2; exit 1; }
echo "viewer-reasons: cdrview gave the reason for each of $checked files"
