# Feeds and mail HTML: a 5 MiB RSS 2.0 feed read into entries, whole process
# against whole process (FeedRead against `xmllint --stream` on the same file,
# and against Python's feedparser), runs paired and alternating, medians of
# wall and CPU time (target: at most 1.5x xmllint); and the first pass over
# 2 MiB of mail HTML with an unclosed script (target: under 100 ms; no peer
# does this work).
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

# Each side a process of its own, run in turn (ours, peer, peer, ours, ...);
# each prints what it read, and the comparison fails when either side fails
# or reads less than the feed holds.
compare_feed() {
  local label="$1" runs="$2"
  shift 2
  python3 - "$label" "$runs" "$@" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
label, runs = sys.argv[1], int(sys.argv[2])
rest = sys.argv[3:]
ours, peer = rest[:rest.index("--")], rest[rest.index("--") + 1:]

def cpu_of(command):
    # Wall time from outside; CPU time from the kernel's accounting of the
    # reaped child (user + system, to the microsecond: os.times() counts
    # in ticks of 10 ms).
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        printed, said = out.read().decode(errors="replace"), err.read().decode(errors="replace")
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode, said.strip()))
    return wall, usage.ru_utime + usage.ru_stime, printed.strip() or "exit 0, nothing printed"

samples = {"ours": [], "peer": []}
cpu_of(ours), cpu_of(peer)  # one warm-up each, not counted
for i in range(runs):
    order = (("ours", ours), ("peer", peer)) if i % 2 == 0 else (("peer", peer), ("ours", ours))
    for side, command in order:
        samples[side].append(cpu_of(command))
wall = {side: statistics.median(s[0] for s in samples[side]) * 1000 for side in samples}
cpu = {side: statistics.median(s[1] for s in samples[side]) * 1000 for side in samples}
print("%-40s wall ours %7.1f ms  peer %7.1f ms  ours/peer %.2fx   CPU ours %7.1f ms  peer %7.1f ms  ours/peer %.2fx"
      % (label, wall["ours"], wall["peer"], wall["ours"] / wall["peer"], cpu["ours"], cpu["peer"], cpu["ours"] / cpu["peer"]))
print("%-40s ours read: %s; peer read: %s" % ("", samples["ours"][0][2], samples["peer"][0][2]))
PY
}

entries="$(grep -o '<item>' "$feed" | wc -l)"
bytes="$(stat -c %s "$feed")"
# xmllint prints nothing when it has read the whole file and found it
# well-formed (and fails otherwise): what it read is the file's bytes.
echo "xmllint reads $bytes bytes: $(xmllint --stream --noout "$feed" && echo "well-formed, read to the end")"
echo "Feeds and mail HTML ($(du -h "$feed" | cut -f1) feed, $entries items; median of ${QUENLARK_BENCH_FEED_RUNS:-9} paired runs)"
compare_feed "feed read, 5 MiB, vs xmllint --stream" "${QUENLARK_BENCH_FEED_RUNS:-9}" \
  "$BENCH_BIN/FeedRead" "$feed" -- xmllint --stream --noout "$feed"
"$BENCH_BIN/FeedRead" "$feed" | grep -q "^$entries entries ($entries dated)" ||
  { echo "compare-mailweb: FeedRead read fewer than the $entries entries of the feed" >&2; exit 1; }
# The parse alone, in process against in process: FeedParser::parse against
# libxml2's streaming reader (what xmllint --stream runs) over the same bytes,
# each counting the entries it passed.
in_process "feed read in process, 5 MiB, vs reader" 5 MailWebBench FeedParse FeedReaderPeer xmlTextReader entries
compare_feed "feed read, 5 MiB, vs feedparser" 3 \
  "$BENCH_BIN/FeedRead" "$feed" -- /usr/bin/python3 -c \
  'import feedparser, sys; n = len(feedparser.parse(sys.argv[1]).entries); assert n > 10000; print(n, "entries")' "$feed"
echo "mail HTML first pass, 2 MiB unclosed script: $(ours_ms MailWebBench MailHTMLUnclosedScript) ms (target under 100 ms)"

# 3,000 multipart messages (about 15 MB) decoded: ours reads each header block
# (encoded words, sender, recipients) and decodes every leaf from its transfer
# encoding and charset; Python's email parses the same file and decodes the
# same leaves (compat32 with decode_header and getaddresses, its fastest road).
mime="$BENCH_TMP/messages.mbox"
python3 - "$mime" <<'PY'
import base64, quopri, random, sys
random.seed(3)
path = sys.argv[1]
words = "deploy failed on main because the migration timed out while the replica lagged behind".split()
messages = []
for n in range(3000):
    text = ("Bonjour Ren\u00e9, build %d: " % n + " ".join(random.choice(words) for _ in range(120)) + "\n") * 2
    html = "<html><body><p>" + text.replace("\n", "</p><p>") + "</p></body></html>"
    boundary = "=_b%06d" % n
    subject = "=?UTF-8?B?%s?=" % base64.b64encode(("Alerte n\u00b0%d \u2014 d\u00e9ploiement" % n).encode()).decode()
    head = ("From: =?iso-8859-1?Q?Ren=E9_Dupr=E9?= <rene@example.com>\r\n"
            "To: Ann Lee <ann@example.com>, \"Bo, Ops\" <bo@example.com>,\r\n carl@example.com\r\n"
            "Subject: %s\r\nDate: Tue, 03 Jun 2025 09:39:21 +0000\r\nMessage-ID: <%d@example.com>\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"%s\"\r\n\r\n" % (subject, n, boundary))
    parts = ["Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
             + quopri.encodestring(text.encode()).decode().replace("\n", "\r\n"),
             "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             + base64.encodebytes(html.encode()).decode().replace("\n", "\r\n")]
    if n % 2 == 0:
        parts.append("Content-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n"
                     + base64.encodebytes(bytes(random.getrandbits(8) for _ in range(1500))).decode().replace("\n", "\r\n"))
    body = "".join("--%s\r\n%s\r\n" % (boundary, p) for p in parts) + "--%s--\r\n" % boundary
    messages.append(head + body)
open(path, "wb").write("\r\nFrom quenlark-bench\r\n".join(messages).encode())
PY
cat > "$BENCH_TMP/mime_peer.py" <<'PY'
import email, email.header, email.utils, sys
data = open(sys.argv[1], "rb").read()
parts = messages = 0
for raw in data.split(b"\r\nFrom quenlark-bench\r\n"):
    message = email.message_from_bytes(raw)
    messages += 1
    subject = str(email.header.make_header(email.header.decode_header(message["subject"])))
    people = email.utils.getaddresses(message.get_all("from", []) + message.get_all("to", []))
    for leaf in message.walk():
        if leaf.is_multipart():
            continue
        payload = leaf.get_payload(decode=True)
        if leaf.get_content_maintype() == "text":
            payload.decode(leaf.get_content_charset() or "us-ascii", "replace")
        parts += 1
assert parts >= 6000, parts
print("%d messages, parts: %d" % (messages, parts))
PY
export QUENLARK_BENCH_MIME="$mime"
echo "MIME ($(du -h "$mime" | cut -f1), 3,000 multipart messages)"
# Whole process against whole process, each reading the file and printing
# the leaves it decoded: the two counts must agree. Debian's own Python runs
# the peer: a version manager's python3 on PATH is a shell script that costs
# about a second of its own at each start.
versus "3,000 messages decoded (target: 0.2x email)" 5 \
  "$BENCH_BIN/MIMERead $mime" 'parts: (\d+)' \
  email "/usr/bin/python3 $BENCH_TMP/mime_peer.py $mime" 'parts: (\d+)'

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
fetched = 0
for i in range(100):
    status, data = imap.uid("FETCH", uids[i % len(uids)], "(BODY.PEEK[HEADER])")
    fetched += status == "OK" and any(isinstance(part, tuple) for part in data)
imap.logout()
print("fetched:", fetched)
PY
# Each side a whole process: both count the headers fetched.
whole_process "IMAP session: login, search, 100 header fetches" 9 MailWebBench IMAPSessionDovecot fetched \
  imaplib "/usr/bin/python3 $BENCH_TMP/imap_peer.py" 'fetched: (\d+)'
stop_server_dovecot
