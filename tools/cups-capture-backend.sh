#!/bin/sh
# CUPS backend for tests: "rvcapture:/DIR/NAME" stores each job's bytes in DIR/NAME.N.bin and its
# title in DIR/NAME.N.title (N counts jobs), so tests can check what a raw queue really received.
if [ $# -eq 0 ]; then
  echo 'direct rvcapture "Unknown" "Ruvelo test capture"'
  exit 0
fi
target=${DEVICE_URI#rvcapture:}
n=1
while [ -e "$target.$n.bin" ] || [ -e "$target.$n.part" ]; do n=$((n + 1)); done
if [ -n "$6" ]; then cat "$6" > "$target.$n.part"; else cat > "$target.$n.part"; fi
printf '%s' "$3" > "$target.$n.title"
mv "$target.$n.part" "$target.$n.bin"
exit 0
