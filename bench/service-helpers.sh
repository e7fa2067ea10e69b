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
