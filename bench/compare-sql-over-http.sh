# SQL answers over HTTPS into result sets: a Databricks statement answer and a
# ClickHouse JSONCompactStrings answer of 10,000 rows each, against jq -c
# printing the same rows from the same files.
command -v jq >/dev/null || { echo "compare-sql-over-http: jq is missing (scripts/setup installs it)" >&2; exit 1; }

databricks="$BENCH_TMP/databricks.json"; clickhouse="$BENCH_TMP/clickhouse.json"
python3 - "$databricks" "$clickhouse" <<'PY'
import json, random, sys
databricks, clickhouse = sys.argv[1:3]
random.seed(11)
words = ["Ann", "Bo", "délai", "漢字", "emoji 😀", "quote \"x\"", "Zoë"]
rows = [[str(n), "2024-03-09T10:%02d:%02dZ" % (n // 60 % 60, n % 60), random.choice(words), None if n % 5 == 0 else "%d.25" % n]
        for n in range(10000)]
with open(databricks, "w") as f:
    json.dump({"statement_id": "01ef-bench", "status": {"state": "SUCCEEDED"},
               "manifest": {"schema": {"columns": [{"name": "ORDER_ID", "type_name": "LONG"},
                                                    {"name": "AT", "type_name": "TIMESTAMP"},
                                                    {"name": "CUSTOMER", "type_name": "STRING"},
                                                    {"name": "TOTAL", "type_name": "DECIMAL"}]},
                            "total_row_count": 10000},
               "result": {"data_array": rows}}, f, ensure_ascii=False)
ch = [[str(n), "2024-03-09 10:%02d:%02d.%03d" % (n // 60 % 60, n % 60, n % 1000), random.choice(words),
       "ᴺᵁᴸᴸ" if n % 5 == 0 else "%d.25" % n] for n in range(10000)]
with open(clickhouse, "w") as f:
    json.dump({"meta": [{"name": "ORDER_ID", "type": "UInt64"}, {"name": "AT", "type": "DateTime64(3, 'UTC')"},
                        {"name": "CUSTOMER", "type": "LowCardinality(String)"},
                        {"name": "TOTAL", "type": "Nullable(Decimal(18, 2))"}],
               "data": ch, "rows": 10000}, f, ensure_ascii=False)
PY
export QUENLARK_BENCH_DATABRICKS_FILE="$databricks" QUENLARK_BENCH_CLICKHOUSE_FILE="$clickhouse"

echo "SQL answers over HTTPS"
report "a 10,000-row Databricks statement answer into a result set" \
  "$(ours_ms SQLOverHTTPBench DatabricksStatementIntoRows)" "$(peer_ms 5 jq -c '.result.data_array[]' "$databricks")" jq
report "a 10,000-row ClickHouse answer into a result set" \
  "$(ours_ms SQLOverHTTPBench ClickHouseAnswerIntoRows)" "$(peer_ms 5 jq -c '.data[]' "$clickhouse")" jq
