# Airtable: ten pages of 100 records decoded into rows with the SHA-256
# version of their editable cells, against jq extracting the same fields
# from the same files (jq hashes nothing, so it does less work than we do).
command -v jq >/dev/null || { echo "compare-airtable: jq is missing (scripts/setup installs it)" >&2; exit 1; }

airtable="$BENCH_TMP/airtable"
python3 - "$airtable" <<'PY'
import json, os, random, sys
out = sys.argv[1]
random.seed(11)
os.makedirs(out)
words = ["ship", "fix", "délai", "漢字", "emoji 😀", "quote \"x\"", "review", "plan"]
fields = [{"id": "fldName", "name": "Name", "type": "singleLineText"},
          {"id": "fldCost", "name": "Cost", "type": "currency"},
          {"id": "fldDone", "name": "Done", "type": "checkbox"},
          {"id": "fldOwner", "name": "Owner", "type": "singleCollaborator"},
          {"id": "fldTags", "name": "Tags", "type": "multipleSelects"},
          {"id": "fldFiles", "name": "Files", "type": "multipleAttachments"},
          {"id": "fldNotes", "name": "Notes", "type": "multilineText"},
          {"id": "fldTotal", "name": "Total", "type": "formula"}]
json.dump({"tables": [{"id": "tblTasks", "name": "Tasks", "primaryFieldId": "fldName", "fields": fields}]},
          open(os.path.join(out, "schema.json"), "w"))
for p in range(10):
    records = []
    for i in range(100):
        n = p * 100 + i
        records.append({"id": "rec%014d" % n, "createdTime": "2026-12-01T10:00:00.000Z", "fields": {
            "Name": " ".join(random.choice(words) for _ in range(4)), "Cost": "%d.50" % n,
            "Done": n % 2 == 0, "Owner": {"id": "usr1", "email": "ada@acme.test", "name": "Ada"},
            "Tags": random.sample(words, 2), "Files": [{"id": "att1", "filename": "a.pdf", "url": "https://x.test/a"}],
            "Notes": "line one\nline two", "Total": n * 2}})
    with open(os.path.join(out, "page-%d.json" % p), "w") as f:
        json.dump({"records": records, "offset": "itr%d" % p}, f)
PY
# Costs as numbers written with their trailing zero, as Airtable sends them.
sed -i -E 's/"Cost": "([0-9]+\.50)"/"Cost": \1/g' "$airtable"/page-*.json
export QUENLARK_BENCH_AIRTABLE_DIR="$airtable"
airtable_jq='.records[] | {id, createdTime, name: .fields.Name, cost: .fields.Cost, done: .fields.Done, owner: .fields.Owner.name, tags: (.fields.Tags | join(", ")), files: ([.fields.Files[].filename] | join(", ")), notes: .fields.Notes}'

echo "Airtable (10 pages of 100 records)"
jq_in_process "1,000 records into rows with VERSION" 5 AirtableBench AirtableThousandRecordsIntoRows F \
  "$airtable_jq" "$airtable"/page-{0..9}.json
