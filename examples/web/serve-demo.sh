#!/usr/bin/env bash
# Serves the demo's Export reports to a browser: lighttpd on 127.0.0.1 (port 8080, or the first
# argument) with ZEPH10IRM_Export of the build run through CGI on the bundled example inventory.
# Everything it needs is made in <build>/demo/web/ (or $SPOOLMARK_WEB_DIR); Ctrl-C stops the server.
#   bash examples/web/serve-demo.sh [port]
# then open http://127.0.0.1:8080/ and pick a form.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SPOOLMARK_BUILD:-$root/build}
port=${1:-8080}
program="$build/bin/ZEPH10IRM_Export"
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [[ ! -x "$program" ]]; then
    echo "$program is not built: run bash scripts/demo.sh (or cmake --build build) first" >&2
    exit 1
fi
if [[ ! -x "$lighttpd" ]]; then
    echo "lighttpd is not installed: run bash scripts/install-deps.sh first" >&2
    exit 1
fi
web=${SPOOLMARK_WEB_DIR:-$build/demo/web}
rm -rf "$web"
mkdir -p "$web/htdocs/cgi-bin"

# The wrapper of examples/web/export.cgi, with the paths of this checkout.
cat >"$web/htdocs/cgi-bin/export.cgi" <<WRAPPER
#!/bin/sh
if [ "\$REQUEST_METHOD" != "GET" ]; then
    printf 'Status: 405 Method Not Allowed\\r\\nAllow: GET\\r\\nContent-Type: text/plain\\r\\n\\r\\nAsk with GET.\\n'
    exit 0
fi
exec "$program" -d "$root/examples/default.qxidef" -f "$web/out.qxexport" < "$root/examples/inventory.txt"
WRAPPER
chmod 755 "$web/htdocs/cgi-bin/export.cgi"

cat >"$web/htdocs/index.html" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Iron Mountain Inventory Import Report</title></head>
<body><h1>Iron Mountain Inventory Import Report</h1>
<p>ZEPH10IRM_Export on examples/inventory.txt, in every form:</p>
<ul>
<li><a href="cgi-bin/export.cgi?RPT=html">HTML</a></li>
<li><a href="cgi-bin/export.cgi?RPT=text">text</a></li>
<li><a href="cgi-bin/export.cgi?RPT=csv">CSV</a></li>
<li><a href="cgi-bin/export.cgi?RPT=json">JSON</a></li>
<li><a href="cgi-bin/export.cgi?RPT=pdf">PDF</a></li>
<li><a href="cgi-bin/export.cgi?RPT=xlsx">spreadsheet (.xlsx)</a></li>
<li><a href="cgi-bin/export.cgi?RPT=excel">spreadsheet (.xls)</a></li>
</ul></body></html>
PAGE

# The configuration of examples/web/lighttpd.conf, with this directory and port.
cat >"$web/lighttpd.conf" <<CONF
server.modules       = ( "mod_cgi" )
server.document-root = "$web/htdocs"
server.bind          = "127.0.0.1"
server.port          = $port
server.errorlog      = "$web/lighttpd-error.log"
server.breakagelog   = "$web/lighttpd-cgi.log"
index-file.names     = ( "index.html" )
mimetype.assign      = ( ".html" => "text/html; charset=utf-8" )
\$HTTP["url"] =~ "^/cgi-bin/" {
    cgi.assign = ( ".cgi" => "" )
}
CONF

echo "Serving the demo's reports on http://127.0.0.1:$port/ (Ctrl-C stops; the programs' log is $web/lighttpd-cgi.log)"
exec "$lighttpd" -D -f "$web/lighttpd.conf"
