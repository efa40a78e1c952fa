#!/usr/bin/env bash
# The SDK's tools from the command line: asm and disasm give back the same
# bytes, lz pack and unpack give back the same file, usage errors exit 2.
set -euo pipefail
nuvra=$1 sdk=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-cli-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cat > "$dir/a.src" <<'SRC'
; a little of everything
.const N = 7
start:
    _set v[N], v[N + 1] * 3 + 2
    _mes 0, "こんにちは、世界"
    @0x026 bytes 01 02
    _goto start
    @0x001
SRC
"$sdk" asm "$dir/a.src" -o "$dir/a.so4"
"$sdk" disasm "$dir/a.so4" > "$dir/b.src"
"$sdk" asm "$dir/b.src" -o "$dir/b.so4"
cmp "$dir/a.so4" "$dir/b.so4"

"$sdk" lz unpack "$dir/a.so4" "$dir/a.img"
"$sdk" lz pack "$dir/a.img" "$dir/c.so4"
"$sdk" lz unpack "$dir/c.so4" "$dir/c.img"
cmp "$dir/a.img" "$dir/c.img"

set +e
"$sdk" asm 2>/dev/null; [ $? -eq 2 ] || { echo "asm without arguments"; exit 1; }
"$sdk" frobnicate 2>/dev/null; [ $? -eq 2 ] || { echo "unknown command"; exit 1; }
"$nuvra" 2>/dev/null; [ $? -eq 2 ] || { echo "nuvra without arguments"; exit 1; }
printf '    _nonexistent 1\n' > "$dir/bad.src"
"$sdk" asm "$dir/bad.src" -o "$dir/bad.so4" 2>"$dir/err"; [ $? -eq 1 ] || { echo "bad source"; exit 1; }
grep -q 'bad.src:1:' "$dir/err" || { echo "error without a line: $(cat "$dir/err")"; exit 1; }
echo ok
