#!/usr/bin/env bash
# Holds docs/ARCHITECTURE.md and docs/GLOSSARY.md to the code: every `quoted` identifier, file or
# path they name must exist, and every word of the code's names that is neither English (Debian's
# word lists wamerican and wbritish) nor in scripts/docs_lint_ord.txt (abbreviations, system and
# library names) must have its row in the glossary. The framework's names count as existing when
# its tree is unpacked (.cache/JUCE-*, or TORVO_JUCE_DIR).
set -uo pipefail
cd "$(dirname "$0")/.."
for d in /usr/share/dict/american-english /usr/share/dict/british-english; do
  [ -f "$d" ] || { echo "docs lint: $d is missing (packages wamerican, wbritish)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "docs lint: $*"; failures=$((failures + 1)); }

mapfile -t code < <(git ls-files engine family ports presets plugin editor look lang tools tests bench | grep -E '\.(h|cpp|c)$')
# The names in the code, with comments, strings, includes and numbers left out.
strip() {
  grep -hv '^\s*#\s*include' "$@" | sed -E 's@//.*$@@; s@"([^"\\]|\\.)*"@@g; s@\b[0-9][0-9A-Za-z_.]*@@g'
}
strip "${code[@]}" | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u >"$work/ids"

# Every word anything in the tree spells: the code, the scripts and build files, and the framework.
{
  cat "$work/ids"
  git ls-files | grep -E '\.(h|cpp|c|sh|txt|cmake|patch)$|CMakeLists' | xargs cat | grep -oE '[A-Za-z_][A-Za-z0-9_]*'
  # The parameters' IDs that the table makes: each step field's prefix and number, the deep settings'.
  for p in $(grep -oE '^\s*\{ "[a-z]+",' engine/ParamTabell.h | cut -d'"' -f2); do seq -f "$p%g" 1 12; done
  seq -f 'tv2_%g' 0 $(($(grep -oE 'kDeepAntal = [0-9]+' engine/Params.h | grep -oE '[0-9]+') - 1))
  for j in ${TORVO_JUCE_DIR:-} .cache/JUCE-*; do
    [ -d "$j/modules" ] && grep -rhoE '[A-Za-z_][A-Za-z0-9_]*' --include='*.h' --include='*.cpp' "$j/modules"
  done | sort -u | tee "$work/framework"
} | sort -u >"$work/known"

# A quoted path: as given from the root, under a folder the docs name it by, or a file's bare name.
path_exists() {
  local p=${1//…/*}
  p=${p%/}
  compgen -G "$p" >/dev/null && return 0
  local f
  for f in tests tests/corpus docs engine plugin editor presets; do compgen -G "$f/$p" >/dev/null && return 0; done
  [[ $p != */* ]] && [ -n "$(git ls-files "*/$p" "$p" | head -1)" ]
}

check_token() {
  local t=$1 doc=$2
  # A call names its function; other text with spaces (commands, messages) is not a name.
  t=$(sed -E 's/ ?\(.*\)$//' <<<"$t")
  [[ $t == *" "* || -z $t ]] && return
  # Addresses, URIs, options, absolute and built paths are not the tree's.
  [[ $t =~ ^(/|~|-|\$|build|\.cache|https?:|urn:|mailto:) || $t =~ ^[a-z0-9]+:[A-Za-z] ]] && return
  if [[ $t == */* || $t =~ \.(h|cpp|c|sh|md|txt|patch|torvo|values|png|json|\*)$ ]]; then
    if [[ $t == *.h/.cpp ]]; then
      path_exists "${t%/.cpp}" && path_exists "${t%.h/.cpp}.cpp" || fail "$doc names $t, which is not in the tree"
    else
      path_exists "$t" || fail "$doc names $t, which is not in the tree"
    fi
    return
  fi
  local part
  for part in $(grep -oE '[A-Za-z_][A-Za-z0-9_]*' <<<"$t"); do
    grep -qxF "$part" "$work/known" || fail "$doc names $part (in \`$1\`), which the code does not have"
  done
}

for doc in docs/ARCHITECTURE.md docs/GLOSSARY.md; do
  while IFS= read -r tok; do
    check_token "${tok:1:${#tok}-2}" "$doc"
  done < <(grep -oE '`[^`]+`' "$doc" | sort -u)
done

# The words of the names: identifiers, the parameters' IDs and the files' names, split at case
# changes, digits and underscores. Hex digits alone are constants, not words.
# The framework's own names are its words, not ours.
{
  comm -23 "$work/ids" "$work/framework"
  git ls-files engine family ports presets plugin editor look lang tools tests bench | xargs -n1 basename | sed 's/\..*//'
  grep -ohE '\{ Param::[A-Za-z0-9]+' engine/ParamTabell.h | sed 's/.*:://'
  grep -ohE '\{ "[a-z]+", "' engine/ParamTabell.h | cut -d'"' -f2
} | sed -E 's/([a-z0-9])([A-Z])/\1 \2/g; s/([A-Z])([A-Z][a-z])/\1 \2/g; s/[0-9_]+/ /g' | tr ' ' '\n' | tr 'A-Z' 'a-z' \
  | grep -E '^[a-z]{2,}$' | grep -vE '^[a-f]+$|^x[0-9a-f]+$' | sort -u >"$work/words"
cat /usr/share/dict/american-english /usr/share/dict/british-english scripts/docs_lint_ord.txt | tr 'A-Z' 'a-z' \
  | grep -E '^[a-z]+$' | sort -u >"$work/english"
awk -F'|' '/^\| [a-z]+ \|/ { gsub(/ /, "", $2); print $2 }' docs/GLOSSARY.md | sort -u >"$work/glossary"
comm -23 "$work/words" "$work/english" | comm -23 - "$work/glossary" >"$work/missing"
while IFS= read -r w; do
  fail "the word \"$w\" is in names but neither in docs/GLOSSARY.md nor in scripts/docs_lint_ord.txt"
done <"$work/missing"

[ "$failures" -eq 0 ] || { echo "docs lint: $failures problems" >&2; exit 1; }
echo "docs lint: the map and the glossary match the code"
