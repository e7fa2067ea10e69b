#!/bin/sh
# Loopback nginx for the API client tests, in a folder of its own.
#   nginx-test-server.sh start DIR   writes DIR/ports: "<http> <https> <https-wrong-name>"
#   nginx-test-server.sh stop DIR
# HTTPS uses the test PKI (/var/lib/ruvelo-test/pki), whose CA the system trusts.
set -eu
action=$1
dir=$2
pki=${RUVELO_TEST_PKI:-/var/lib/ruvelo-test/pki}

stop() {
    if [ -f "$dir/nginx.pid" ]; then
        pid=$(cat "$dir/nginx.pid")
        kill -QUIT "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        rm -f "$dir/nginx.pid"
    fi
}

case "$action" in
stop)
    stop
    exit 0
    ;;
start) ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

stop
mkdir -p "$dir/logs" "$dir/tmp" "$dir/html"
# A body large enough to need several inflate chunks, kept plain beside its gzip form.
/usr/bin/python3 - "$dir/html" <<'PY'
import gzip, sys
body = '{"orders":[' + ','.join('{"id":%d,"service_type_id":%d}' % (i, i % 3) for i in range(4000)) + ']}'
open(sys.argv[1] + '/big.json', 'w').write(body)
open(sys.argv[1] + '/big.json.gz', 'wb').write(gzip.compress(body.encode()))
PY
set -- $(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))')
http=$1
https=$2
wrong=$3

cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
user root root;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 64; }
http {
    access_log $dir/logs/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    default_type application/json;
    server {
        listen 127.0.0.1:$http;
        listen 127.0.0.1:$https ssl;
        ssl_certificate $pki/localhost.crt;
        ssl_certificate_key $pki/localhost.key;
        include $dir/locations.conf;
    }
    server {
        listen 127.0.0.1:$wrong ssl;
        ssl_certificate $pki/wronghost.crt;
        ssl_certificate_key $pki/wronghost.key;
        include $dir/locations.conf;
    }
}
CONF

cat >"$dir/locations.conf" <<CONF
location = /method { return 200 "\$request_method"; }
location = /text { return 200 "linha 1\nlinha 2"; }
location = /r/301 { return 301 /method; }
location = /r/302 { return 302 /method; }
location = /r/303 { return 303 /method; }
location = /r/307 { return 307 /method; }
location = /r/308 { return 308 /method; }
location = /r/304 { return 304; }
location = /r/offsite { return 302 http://localhost:$http/method; }
location = /loop { return 302 /loop; }
location = /status/201 { return 201 "criado"; }
location = /status/204 { return 204; }
location = /status/404 { return 404 "nada"; }
location = /cookie { add_header Set-Cookie "sessao=abc; Path=/"; return 200 "ok"; }
location = /gz/big { alias $dir/html/big.json.gz; add_header Content-Encoding gzip; }
location = /plain/big { alias $dir/html/big.json; }
location = /api/stores/printing-configuration {
    return 200 '{"printing_configuration":{"printing_service_enabled":true,"indoor_num_copies":2},"printing_groups":[{"id":3,"printer_path":"RAW:Cozinha","columns":48}]}';
}
location = /api/orders/new { return 200 '{"orders":[{"id":42,"service_type_id":1}]}'; }
location = /api/orders/print-queue {
    return 200 '{"orders":[{"id":42,"service_type_id":1,"documents":[{"document":"eA==","printing_group_id":3}]}]}';
}
location ~ ^/api/orders/[0-9]+/(request-print|accept)\$ { return 200 ""; }
location /c201/ { return 201 '{"orders":[]}'; }
location /c204/ { return 204; }
location /empty/ { return 200 ""; }
location /bad/ { return 200 '{"orders":['; }
CONF

printf '%s %s %s\n' "$http" "$https" "$wrong" >"$dir/ports"
/usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/logs/error.log"
i=0
while [ ! -s "$dir/nginx.pid" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$dir/nginx.pid" ] || { cat "$dir/logs/error.log" >&2; exit 1; }
