# Shared by the idle measurements: sourced, not run. The caller sets `script` (its name for
# messages), `dir` (its temporary folder) and, before calling http, `sim_port`.

fail() {
    echo "$script: $*" >&2
    for f in "$dir"/*.out "$dir"/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

# Waits up to $2 seconds (default 10) for command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# One HTTP/1.0 request to the simulator over bash's /dev/tcp: METHOD PATH [BODY]; prints the body.
http() {
    local body=${3:-} reply
    exec 9<>"/dev/tcp/127.0.0.1/$sim_port"
    printf '%s %s HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n' "$1" "$2" >&9
    printf 'Content-Length: %d\r\n\r\n%s' "${#body}" "$body" >&9
    reply=$(cat <&9)
    exec 9<&-
    printf '%s' "${reply#*$'\r\n\r\n'}"
}

# The number of the last "127.0.0.1:PORT" in file $1.
port_in() { grep -o '127\.0\.0\.1:[0-9]*' "$1" | tail -1 | cut -d: -f2; }

# Starts the loopback platform simulator and a TCP virtual printer with program $1, sets sim_port
# and printer_port, describes a store (printing and automatic acceptance on, bell on, one copy,
# the kitchen group on the virtual printer) and writes $dir/ruvelo.ini for it.
start_platform() {
    "$1" simulate --listen 127.0.0.1:0 >"$dir/sim.out" 2>"$dir/sim.err" &
    "$1" virtual-printer --listen 127.0.0.1:0 --out "$dir/printed" >"$dir/printer.out" \
        2>"$dir/printer.err" &
    wait_for '[ -n "$(port_in "$dir/sim.out")" ] && [ -n "$(port_in "$dir/printer.out")" ]' ||
        fail "the simulator or the virtual printer did not start"
    sim_port=$(port_in "$dir/sim.out")
    printer_port=$(port_in "$dir/printer.out")
    http POST /_control/configuration '{"printing_configuration":{"printing_service_enabled":true,
"indoor_auto_accept":true,"indoor_play_sound":true,"indoor_num_copies":1,
"delivery_auto_accept":true,"delivery_play_sound":true,"delivery_num_copies":1},
"printing_groups":[{"id":1,"name":"Cozinha","printer_path":"TCP:127.0.0.1:'"$printer_port"'",
"columns":48,"template":"cozinha","default":true}]}' >/dev/null
    printf '[client]\r\ntoken=token-simulador\r\nurl=http://127.0.0.1:%s\r\n' "$sim_port" \
        >"$dir/ruvelo.ini"
}
