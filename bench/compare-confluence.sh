# The Confluence version diff against git's word diff on the same 10,000-block
# page (one block in ten rewritten), and the same page wholly rewritten, which
# ours gives up on at its edit cap. Peak memory of both sides is printed too.
command -v git >/dev/null || { echo "compare-confluence: git is missing" >&2; exit 1; }

python3 - "$BENCH_TMP" <<'PY'
import os, random, sys
d = sys.argv[1]
random.seed(7)
words = "the plan ships a release when every check passes and the team agrees on scope".split()
def block(i, salt=""):
    return " ".join(random.choice(words) for _ in range(12)) + " %s%d" % (salt, i)
old = [block(i) for i in range(10000)]
new = [b if i % 10 else block(i, "changed ") for i, b in enumerate(old)]
rewritten = [block(i, "other ") for i in range(10000)]
for name, blocks in (("old", old), ("new", new), ("rewritten", rewritten)):
    open(os.path.join(d, name + ".html"), "w").write("".join("<p>%s</p>" % b for b in blocks))
    open(os.path.join(d, name + ".txt"), "w").write("\n".join(blocks) + "\n")
PY
export QUENLARK_BENCH_CONFLUENCE_OLD="$BENCH_TMP/old.html"
export QUENLARK_BENCH_CONFLUENCE_NEW="$BENCH_TMP/new.html"
export QUENLARK_BENCH_CONFLUENCE_REWRITTEN="$BENCH_TMP/rewritten.html"

echo "Confluence version diff (10,000 blocks)"
# Whole process against whole process: each reads the two versions from its
# files and writes the changed blocks, one a line (ours as the monitor's
# HTML, git as its word diff); the count of changed lines is each side's work.
# git runs as itself (a shell around it to map its exit code 1, "they
# differ", cost it a shell's start in every run).
QUENLARK_BENCH_PEER_EXIT_OK="0 1" versus "10 % of the blocks rewritten" 9 \
  "$BENCH_BIN/ConfluenceDiff $BENCH_TMP/old.html $BENCH_TMP/new.html" 'lines:<del>|<ins>' \
  git "git diff --no-index --word-diff $BENCH_TMP/old.txt $BENCH_TMP/new.txt" 'lines:\[-|\{\+'
# Ours gives up at its edit cap here: how long giving up takes, in process.
echo "every block rewritten, ours giving up at its cap: $(ours_ms ConfluenceBench ConfluenceDiffRewritten) ms"

# A CQL search followed through ten pages of 25 hits over loopback TLS under the
# site's own name, ours into the content rows against one curl run of the same
# ten URLs with the same headers.
command -v curl >/dev/null || { echo "compare-confluence: curl is missing" >&2; exit 1; }
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=acme.atlassian.net \
  -addext subjectAltName=DNS:acme.atlassian.net -keyout "$BENCH_TMP/wiki-key.pem" -out "$BENCH_TMP/wiki-cert.pem" \
  2>/dev/null
wiki_port_file="$BENCH_TMP/wiki-port"
python3 - "$BENCH_TMP/wiki-cert.pem" "$BENCH_TMP/wiki-key.pem" "$wiki_port_file" <<'PY' &
import http.server, json, ssl, sys, urllib.parse
cert, key, port_file = sys.argv[1:4]
def page(n):
    hits = []
    for i in range(25):
        cid = str(n * 25 + i + 1)
        hits.append({"content": {"id": cid, "type": "page", "title": "Runbook %s" % cid,
                                 "space": {"key": "ENG", "name": "Engineering"},
                                 "version": {"number": 3, "when": "2024-05-01T10:00:00.000Z",
                                             "by": {"displayName": "Bo Lee", "accountId": "a1"}},
                                 "history": {"createdDate": "2024-04-01T10:00:00.000Z",
                                             "createdBy": {"displayName": "Ann Lee", "accountId": "a2"}},
                                 "_links": {"webui": "/spaces/ENG/pages/%s" % cid}},
                     "title": "Runbook %s" % cid, "excerpt": "the @@@hl@@@launch@@@endhl@@@ plan for step %s" % cid,
                     "url": "/spaces/ENG/pages/%s" % cid, "lastModified": "2024-05-01T10:00:00.000Z"})
    body = {"results": hits, "start": n * 25, "limit": 25, "size": 25,
            "_links": {"next": "/rest/api/search?cql=type+%%3D+page+AND+space+%%3D+ENG&limit=25&cursor=c%d" % (n + 1)}}
    return json.dumps(body).encode()
pages = [page(n) for n in range(11)]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        cursor = urllib.parse.parse_qs(url.query).get("cursor", ["c0"])[0]
        body = pages[min(int(cursor[1:]), 10)] if url.path == "/wiki/rest/api/search" else b'{"results":[]}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file, "w").write(str(server.server_address[1]))
server.serve_forever()
PY
wiki_server=$!
trap 'kill "$wiki_server" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$wiki_port_file" ] && break; sleep 0.1; done
wiki_port="$(cat "$wiki_port_file")"
export QUENLARK_BENCH_CONFLUENCE_PORT="$wiki_port" QUENLARK_BENCH_CONFLUENCE_CA="$BENCH_TMP/wiki-cert.pem"
expand="content.version%2Ccontent.space%2Ccontent.history%2Ccontent.container%2Ccontent.extensions"
wiki_targets=("https://acme.atlassian.net/wiki/rest/api/search?cql=type%20%3D%20page%20AND%20space%20%3D%20ENG&limit=25&expand=$expand")
for n in $(seq 1 9); do
  wiki_targets+=("https://acme.atlassian.net/wiki/rest/api/search?cql=type+%3D+page+AND+space+%3D+ENG&limit=25&cursor=c$n")
done
unpaired "CQL search, 10 pages of 25 over loopback TLS" \
  "$(ours_ms ConfluenceBench ConfluenceCloudSearchTenPages)" \
  "$(peer_ms 5 curl -sf --connect-to "acme.atlassian.net:443:127.0.0.1:$wiki_port" --cacert "$BENCH_TMP/wiki-cert.pem" \
       -u "ann@acme.test:bench-token" -H "Accept: application/json" "${wiki_targets[@]}")" curl \
  "ours in process, curl a whole process"
