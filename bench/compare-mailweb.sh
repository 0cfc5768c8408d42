# Feeds and mail HTML: a 5 MiB RSS 2.0 feed read into entries against
# `xmllint --stream` on the same file, and the first pass over 2 MiB of mail
# HTML with an unclosed script (target: under 100 ms; no peer does this work).
command -v xmllint >/dev/null || { echo "compare-mailweb: xmllint is missing (libxml2-utils)" >&2; exit 1; }

feed="$BENCH_TMP/feed-5mb.xml"
python3 - "$feed" <<'PY'
import sys
from xml.sax.saxutils import escape
path = sys.argv[1]
parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">'
         '<channel><title>Bench</title><link>https://blog.example.com/</link>']
size, i = 0, 0
while size < 5 * 1024 * 1024 - 4096:
    item = ('<item><title>%s</title><link>https://blog.example.com/%d</link><guid>entry-%d</guid>'
            '<dc:creator>Writer %d</dc:creator><pubDate>Tue, 03 Jun 2025 09:39:21 GMT</pubDate>'
            '<category>release</category><description>%s</description></item>'
            % (escape("Entry %d: caf\u00e9 & more" % i), i, i, i % 7, escape("<p>Paragraph %d with <b>bold</b></p>" % i) * 3))
    parts.append(item)
    size += len(item.encode())
    i += 1
parts.append('</channel></rss>\n')
open(path, 'w', encoding='utf-8').write(''.join(parts))
PY
export QUENLARK_BENCH_FEED="$feed"

echo "Feeds and mail HTML ($(du -h "$feed" | cut -f1) feed)"
report "feed read into entries, 5 MiB" \
  "$(ours_ms MailWebBench FeedParse)" "$(peer_ms 5 xmllint --stream --noout "$feed")" xmllint
echo "mail HTML first pass, 2 MiB unclosed script: $(ours_ms MailWebBench MailHTMLUnclosedScript) ms (target under 100 ms)"

# One IMAP session against a private dovecot: TLS, login, examine, a search
# and 100 header fetches, ours against Python's imaplib.
QUENLARK_TEST_WORK="$BENCH_TMP/servers"
mkdir -p "$QUENLARK_TEST_WORK" && chmod 755 "$BENCH_TMP" "$QUENLARK_TEST_WORK"
export QUENLARK_TEST_WORK
# shellcheck source=../scripts/lib/servers/dovecot.sh
source "$ROOT/scripts/lib/servers/dovecot.sh"
cat > "$BENCH_TMP/imap_peer.py" <<'PY'
import imaplib, os, ssl
context = ssl.create_default_context(cafile=os.environ["QUENLARK_TEST_IMAP_CA"])
imap = imaplib.IMAP4_SSL(os.environ["QUENLARK_TEST_IMAP_HOST"], int(os.environ["QUENLARK_TEST_IMAP_PORT"]), ssl_context=context)
imap.login(os.environ["QUENLARK_TEST_IMAP_USER"], os.environ["QUENLARK_TEST_IMAP_PASSWORD"])
imap.select("INBOX", readonly=True)
uids = imap.uid("SEARCH", "ALL")[1][0].split()
for i in range(100):
    imap.uid("FETCH", uids[i % len(uids)], "(BODY.PEEK[HEADER])")
imap.logout()
PY
report "IMAP session: login, search, 100 header fetches" \
  "$(ours_ms MailWebBench IMAPSessionDovecot)" "$(peer_ms 5 python3 "$BENCH_TMP/imap_peer.py")" imaplib
stop_server_dovecot
