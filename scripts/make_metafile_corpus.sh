#!/usr/bin/env bash
# Writes the outside judge's corpus of the metafile player into tests/data/metafile_corpus: public
# domain drawings of Debian's openclipart-svg package, each turned into EMF and WMF by Inkscape and
# into EMF by LibreOffice Draw, and Inkscape's import of every metafile drawn 600 pixels wide on
# white as its reference picture. Run once by hand (it needs inkscape, openclipart-svg and
# libreoffice-draw-nogui); the test reads only what it leaves behind.
#
#   scripts/make_metafile_corpus.sh [count]
set -euo pipefail

count="${1:-36}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/metafile_corpus"
source_dir=/usr/share/openclipart/svg
for tool in inkscape soffice convert; do
  command -v "$tool" >/dev/null || { echo "make_metafile_corpus: $tool is missing" >&2; exit 1; }
done
[ -d "$source_dir" ] || { echo "make_metafile_corpus: openclipart-svg is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Drawings of 8 to 40 KB without embedded pictures, three times as many candidates as wanted spread
# evenly over the sorted list, so that every run picks the same ones; a drawing is kept when all
# three of its metafiles stay under 120 KB (LibreOffice writes some gradients as megabytes).
mapfile -t all < <(find "$source_dir" -name '*.svg' -size +8k -size -40k -print0 |
                   xargs -0 grep -L '<image' | LC_ALL=C sort)
candidates=$((count * 3))
step=$(( ${#all[@]} / candidates ))
for ((i = 0; i < candidates; ++i)); do
  name=$(printf 'c%03d' "$i")
  for kind in ie iw lo; do cp "${all[$((i * step))]}" "$work/$name-$kind.svg"; done
done

cd "$work"
# A batch that crashes on one drawing leaves the rest: those are done one at a time afterwards.
inkscape --export-type=emf ./*-ie.svg >/dev/null 2>&1 || true
inkscape --export-type=wmf ./*-iw.svg >/dev/null 2>&1 || true
for f in ./*-ie.svg ./*-iw.svg; do
  want="${f%.svg}.emf"
  case "$f" in *-iw.svg) want="${f%.svg}.wmf" ;; esac
  [ -s "$want" ] || inkscape --export-type="${want##*.}" "$f" >/dev/null 2>&1 || true
done
soffice --headless --convert-to emf --outdir "$work" ./*-lo.svg >/dev/null 2>&1 || true

rm -rf "$out"
mkdir -p "$out"
: > "$out/SOURCES.txt"
kept=0
for ((i = 0; i < candidates && kept < count; ++i)); do
  name=$(printf 'c%03d' "$i")
  ok=1
  for f in "$name-ie.emf" "$name-iw.wmf" "$name-lo.emf"; do
    if [ ! -s "$f" ] || [ "$(stat -c %s "$f")" -gt 122880 ]; then ok=0; fi
  done
  [ "$ok" = 1 ] || continue
  short=$(printf 'c%02d' "$kept")
  for kind in ie.emf iw.wmf lo.emf; do cp "$name-$kind" "$out/$short-$kind"; done
  echo "$short ${all[$((i * step))]#"$source_dir"/}" >> "$out/SOURCES.txt"
  kept=$((kept + 1))
done

# The references, flattened on white and kept as 256-colour pictures without dithering (a mean
# difference of well under one level from Inkscape's own output, for a third of the bytes).
cd "$out"
inkscape --export-type=png -w 600 --export-background=white --export-background-opacity=1 \
  ./*-ie.emf ./*-iw.wmf ./*-lo.emf >/dev/null 2>&1 || true
for f in ./*.png; do
  convert "$f" -strip -background white -alpha remove -alpha off -dither None -colors 256 \
    -define png:compression-level=9 "PNG8:$f"
done
for f in ./*-ie.emf ./*-iw.wmf ./*-lo.emf; do
  [ -s "${f%.*}.png" ] || echo "make_metafile_corpus: no reference for $f" >&2
done
echo "make_metafile_corpus: $kept drawings"
du -sh "$out"
