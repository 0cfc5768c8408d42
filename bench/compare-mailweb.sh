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
