#!/bin/sh
# ZEPH10IRM_Export as a CGI program. The command line names the files: the import definition,
# the export file it writes and the inventory it reads. A request can only choose the report's
# form (?RPT=html, csv, json, text, pdf, excel or xlsx) and the options a form may set; a form
# field for a file (-d, -f) is refused.
exec /usr/local/bin/ZEPH10IRM_Export -d /srv/irm/default.qxidef -f /srv/irm/out.qxexport < /srv/irm/inventory.txt
