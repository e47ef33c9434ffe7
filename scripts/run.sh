#!/usr/bin/env bash
# Sets up this machine, builds the product and runs it: the board service on this machine (unless
# the program is set to a school's service) and the teacher's program against it. Closing the
# program, or Ctrl+C here, stops both.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavlora tavlora-service
program="$PWD/$build/tavlora"
service_bin="$PWD/$build/service/tavlora-service"

say() { printf '\n\033[1m%s\033[0m\n' "$*"; }

# One setting of the program's params.dat (a zlib stream of name=value lines): a gzip header in
# front of its deflate data lets gzip read it.
setting() {
  [ -f "$build/params.dat" ] || return 0
  { printf '\037\213\010\000\000\000\000\000\000\003'; tail -c +3 "$build/params.dat"; } |
    gzip -dc 2>/dev/null | tr -d '\r' | sed -n "s/^$1=//Ip" | head -n 1 || true
}

server=$(setting ServerAddress)
case "$server" in
  "" | http://127.* | http://localhost* | http://\[::1\]* | 127.* | localhost*) local=1 ;;
  *) local=0 ;;
esac

pids=()
stop() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop INT TERM EXIT

if [ "$local" = 1 ]; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/tavlora-service"
  email="teacher@tavlora.local"
  if [ ! -f "$data/tavlora.sqlite" ]; then
    # The first start: a teacher account of this computer, with a few puzzles and a room.
    code=$("$service_bin" --data "$data" account add "$email")
    printf '%s\n' "$code" >"$data/teacher-account.txt"
    "$service_bin" --data "$data" starter "$email" >/dev/null 2>&1 || true
  fi
  if (exec 3<>/dev/tcp/127.0.0.1/13208) 2>/dev/null; then
    echo "A board service already answers on this machine (port 13208): using it."
  else
    # Confirmation codes are written into the log; here they are shown where the teacher looks.
    "$service_bin" --data "$data" --log-codes \
      2> >(while IFS= read -r line; do
             printf '%s\n' "$line" >>"$data/service.log"
             case "$line" in
               *"confirmation code for"*) say "Confirmation code: ${line##* is }  (type it into the program)" ;;
               *warning* | *error*) printf '%s\n' "$line" >&2 ;;
             esac
           done) >"$data/service.out" &
    pids+=($!)
    for _ in $(seq 50); do
      grep -q "listening" "$data/service.out" 2>/dev/null && break
      kill -0 "${pids[0]}" 2>/dev/null || { echo "The board service did not start; see $data/service.log" >&2; exit 1; }
      sleep 0.1
    done
    echo "Board service running, its data in $data"
    echo "Students open http://127.0.0.1:13208/student/ (from other devices: run the service with"
    echo "--listen 0.0.0.0 and use this machine's address)."
  fi
  if [ -z "$(setting RegCode)" ] && [ -f "$data/teacher-account.txt" ]; then
    say "Sign in: in the window that opens, paste this account code under \"By code\" and press \"Confirm code\":"
    say "    $(head -n 1 "$data/teacher-account.txt")"
    echo "The confirmation code it asks for next appears here."
  fi
else
  echo "The program uses the board service at $server."
fi

"$program" &
pids+=($!)
wait "${pids[-1]}" || true
