#!/usr/bin/env bash
# Validates the LV2 bundle's description against Debian's LV2 schemas (lv2-dev) with
# sord_validate: every error it reports must be one of those listed, with the reason, in
# lv2_ttl_expected.txt, and every one listed must still be reported. Also the author's
# address must read as a mail address, not as a file inside the bundle.
# lv2_ttl_test.sh BUNDLE.lv2 [EXPECTED]
set -uo pipefail
bundle=$(cd "${1:?bundle}" && pwd)
expected=${2:-$(dirname "$0")/lv2_ttl_expected.txt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t schemas < <(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$')
[ "${#schemas[@]}" -gt 0 ] || { echo "lv2 ttl: no schemas from lv2-dev"; exit 1; }
failures=0

sord_validate "${schemas[@]}" "$bundle"/*.ttl >"$work/raw" 2>&1
# One line per error: the message, then subject, predicate and object, with short prefixes;
# blank nodes are numbered afresh on every run, so they read as _.
awk '
  function flush() { if (msg != "") print msg " | " fields; msg = ""; fields = "" }
  /^error: / { flush(); msg = substr($0, 8); next }
  /^Found [0-9]+ errors/ { flush(); next }
  msg != "" && NF > 0 { f = $1; if (f ~ /^b[0-9]+$/) f = "_"; fields = fields (fields == "" ? "" : " ") f }
  END { flush() }' "$work/raw" |
  sed -e 's|http://lv2plug.in/ns/lv2core#|lv2:|g' -e 's|http://usefulinc.com/ns/doap#|doap:|g' \
      -e 's|<urn:smedjeborg:torvo:|<torvo:|g; s| urn:smedjeborg:torvo:| torvo:|g' | sort >"$work/found"
grep -v '^#' "$expected" | grep -v '^$' | sort >"$work/wanted"
if [ ! -s "$work/found" ] && ! grep -q '^Found 0 errors' "$work/raw" && [ -s "$work/wanted" ]; then
  echo "FAIL sord_validate gave nothing readable:"; head -5 "$work/raw"; failures=$((failures + 1))
fi
new=$(comm -23 "$work/found" "$work/wanted")
gone=$(comm -13 "$work/found" "$work/wanted")
if [ -n "$new" ]; then
  echo "FAIL errors not in $(basename "$expected"):"; echo "$new" | head -20; failures=$((failures + 1))
fi
if [ -n "$gone" ]; then
  echo "FAIL listed errors no longer reported (take them out of the list):"; echo "$gone" | head -20; failures=$((failures + 1))
fi
[ -z "$new" ] && [ -z "$gone" ] && echo "ok   sord_validate: the $(wc -l <"$work/found") listed errors and no others"

email=$(LV2_PATH="$(dirname "$bundle")" lv2info urn:smedjeborg:torvo | sed -n 's/^[[:space:]]*Author Email:[[:space:]]*//p')
if [ "$email" = "mailto:torvo@smedjeborg.invalid" ]; then
  echo "ok   author email $email"
else
  echo "FAIL author email reads '$email'"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
