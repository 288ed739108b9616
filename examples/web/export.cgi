#!/bin/sh
# ZEPH10IRM_Export as a CGI program. The command line names the files: the import definition,
# the export file and the inventory it reads. A request can only choose the report's form
# (?RPT=html, csv, json, text, pdf, excel or xlsx) and the options a form may set; a form field
# for a file (-d, -f) is refused, and so is a value over 1 KiB, one holding a control character
# or a repository-id (O=, L=) over 4 characters.
# A web request changes nothing: it is answered with the report, and the export file named by -f
# is left alone (the log says so); only a run from the command line or a scheduler writes it.
# The inventory is the program's standard input, so a form can come only in the query string
# (GET): the program itself refuses a POST, and this wrapper answers one before it starts.
if [ "$REQUEST_METHOD" != "GET" ]; then
    printf 'Status: 405 Method Not Allowed\r\nAllow: GET\r\nContent-Type: text/plain\r\n\r\nAsk with GET.\n'
    exit 0
fi
exec /usr/bin/ZEPH10IRM_Export -d /srv/irm/default.qxidef -f /srv/irm/out.qxexport < /srv/irm/inventory.txt
