#!/bin/sh
# ZEPH10IRM_Export as a CGI program. The command line names the files: the import definition,
# the export file it writes and the inventory it reads. A request can only choose the report's
# form (?RPT=html, csv, json, text, pdf, excel or xlsx) and the options a form may set; a form
# field for a file (-d, -f) is refused.
# The inventory is the program's standard input, so a form can come only in the query string
# (GET): a POST body would never reach the program, which would read inventory lines as form.
if [ "$REQUEST_METHOD" != "GET" ]; then
    printf 'Status: 405 Method Not Allowed\r\nAllow: GET\r\nContent-Type: text/plain\r\n\r\nAsk with GET.\n'
    exit 0
fi
exec /usr/bin/ZEPH10IRM_Export -d /srv/irm/default.qxidef -f /srv/irm/out.qxexport < /srv/irm/inventory.txt
