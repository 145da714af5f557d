#!/bin/bash
# Byte-identical check of everything mevix-cli writes, for a restructuring.
#   identical.sh MEVIX_CLI OUT_DIR      writes every output and a list of checksums to OUT_DIR/sums
# Run it once with the baseline binary (/work/baseline/mevix-cli, with its
# plugins beside it in /work/baseline/plugins, already done: /work/baseline/sums)
# and once with yours, then: diff /work/baseline/sums OUT_DIR/sums  (must print nothing).
set -u
cli=$1; out=$2
root=/work/main
rm -rf "$out"; mkdir -p "$out/w"
inputs=()
while IFS= read -r f; do inputs+=("$f"); done < <(cd $root && find tests/data examples -type f \( -name "*.obj" -o -name "*.mevix" -o -name "*.stl" -o -name "*.wrl" -o -name "*.ply" -o -name "*.glb" -o -name "*.gltf" -o -name "*.off" -o -name "*.dae" -o -name "*.3ds" -o -name "*.fbx" \) | sort)
inputs+=(/work/briefs/bumpy_sphere.obj)
i=0
for f in "${inputs[@]}"; do
  case $f in /*) p=$f;; *) p=$root/$f;; esac
  i=$((i+1))
  {
    echo "== $f"
    "$cli" info "$p" 2>&1 | sed "s|$root/||g; s|$out/||g"
    echo "info exit $?"
    for ext in mevix obj stl wrl glb ply; do
      o="$out/w/$i.$ext"
      "$cli" reduce "$p" "$o" --remove 30,60,90 --quiet >/dev/null 2>&1
      echo "reduce $ext exit $?"
      for g in "$out/w/$i".*"$ext"; do [ -f "$g" ] && echo "$(basename "$g") $(md5sum < "$g" | cut -c1-32)"; done
      "$cli" convert "$p" "$out/w/$i.c.$ext" >/dev/null 2>&1
      echo "convert $ext exit $?"
      [ -f "$out/w/$i.c.$ext" ] && echo "c.$ext $(md5sum < "$out/w/$i.c.$ext" | cut -c1-32)"
    done
    "$cli" levels "$p" --quiet 2>/dev/null | md5sum | sed 's/^/levels /'
  } >> "$out/sums"
done
echo "$(grep -c '^==' "$out/sums") inputs checked into $out/sums"
