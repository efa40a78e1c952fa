#!/usr/bin/env bash
# A second nuvra for a game that is already running ends at once, silently,
# without a window; a game without a mutex name runs beside itself.
set -euo pipefail
nuvra=$1 sdk=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvra-cli-XXXXXX")
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$XDG_RUNTIME_DIR"
printf 'start:\n    @0x001\n' > "$dir/init.src"
"$sdk" asm "$dir/init.src" -o "$dir/INIT.SO4"

# The running game holds its lock, named after configuration entry 19.
lock="$XDG_RUNTIME_DIR/nuvra-NUVRA_VESKA_MAIN.lock"
flock "$lock" "$nuvra" --headless --log "$dir/second.log" "$dir/GAME.EXE"
[ "$(cat "$dir/second.log")" = "end: start-failed" ] || { echo "second instance: $(cat "$dir/second.log")"; exit 1; }

# Once it has gone, the game starts.
"$nuvra" --headless --log "$dir/first.log" "$dir/GAME.EXE"
[ "$(cat "$dir/first.log")" = "end: end-opcode" ] || { echo "first instance: $(cat "$dir/first.log")"; exit 1; }

# With an empty entry 19 (override file line 19), the lock is not taken.
printf 'T\r\n800\r\n600\r\n0\r\n0\r\nINIT.SO4\r\nDEBUG\r\n\r\n\r\n\r\n1632\r\n1204\r\n\r\n1632\r\n1204\r\n\r\n\r\n\r\n\r\n' > "$dir/GAME.cfg"
flock "$lock" "$nuvra" --headless --log "$dir/free.log" "$dir/GAME.EXE"
[ "$(cat "$dir/free.log")" = "end: end-opcode" ] || { echo "no mutex: $(cat "$dir/free.log")"; exit 1; }
echo ok
