# Calendar feeds against the Python peers, on the same generated files in the
# same run: a 10 MB feed of 20,000 events expanded over a year against
# recurring-ical-events, and one repeat rule over ten years against dateutil's
# rrule.between. The hostile feed must end within a second and 100 MB.
/usr/bin/python3 -c 'import dateutil, icalendar, recurring_ical_events' 2>/dev/null || {
  echo "compare-calendar: install python3-dateutil, python3-icalendar and python3-recurring-ical-events" >&2; exit 1; }

feed="$BENCH_TMP/feed-10mb.ics"
/usr/bin/python3 - "$feed" <<'PY'
import random, sys
random.seed(11)
zones = ["America/New_York", "Europe/Berlin", "Asia/Tokyo", "UTC"]
rules = ["FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=DAILY;COUNT=30", "FREQ=MONTHLY;BYDAY=-1FR", "FREQ=WEEKLY;INTERVAL=2;UNTIL=20250101T000000Z"]
lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Quenlark bench//EN", "X-WR-CALNAME:Bench"]
filler = "Agenda: review the numbers, plan the next steps and agree on owners. " * 4
for i in range(20000):
    zone = random.choice(zones)
    day = 1 + i % 28
    month = 1 + (i // 28) % 12
    hour = 8 + i % 9
    start = "2024%02d%02dT%02d0000" % (month, day, hour)
    lines += ["BEGIN:VEVENT", "UID:event-%d@bench" % i, "SUMMARY:Meeting %d" % i,
              "DTSTART;TZID=%s:%s" % (zone, start), "DTEND;TZID=%s:%s" % (zone, start[:9] + "%02d3000" % hour),
              "DESCRIPTION:" + filler[:70]]
    lines += [" " + filler[j:j + 70] for j in range(70, len(filler), 70)]
    lines += ["LOCATION:Room %d" % (i % 40), "ORGANIZER;CN=Organizer %d:mailto:o%d@example.org" % (i % 50, i % 50),
              "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org"]
    if i % 10 == 0:
        lines.append("RRULE:" + random.choice(rules))
        lines.append("EXDATE;TZID=%s:2024%02d%02dT%02d0000" % (zone, month, min(day + 7, 28), hour))
    lines.append("END:VEVENT")
lines.append("END:VCALENDAR")
open(sys.argv[1], "w").write("\r\n".join(lines) + "\r\n")
PY
hostile="$ROOT/tests/fixtures/calendar/hostile.ics"
from=1704067200   # 2024-01-01
to=1735689600     # 2025-01-01
rule_from=1577836800 # 2020-01-01
rule_to=1893456000   # 2030-01-01
export QUENLARK_BENCH_ICS_FEED="$feed" QUENLARK_BENCH_ICS_HOSTILE="$hostile"

peer_feed="$BENCH_TMP/peer_feed.py"
cat > "$peer_feed" <<'PY'
import datetime, sys, icalendar, recurring_ical_events
utc = datetime.timezone.utc
calendar = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
events = recurring_ical_events.of(calendar).between(datetime.datetime(2024, 1, 1, tzinfo=utc), datetime.datetime(2025, 1, 1, tzinfo=utc))
assert len(events) > 0
print("occurrences:", len(events))
PY
peer_rule="$BENCH_TMP/peer_rule.py"
cat > "$peer_rule" <<'PY'
import datetime
from dateutil.rrule import rrulestr
rule = rrulestr("FREQ=DAILY;BYHOUR=9,12,15,18;BYMINUTE=0,30", dtstart=datetime.datetime(2020, 1, 1, 9, 0))
instants = rule.between(datetime.datetime(2020, 1, 1), datetime.datetime(2030, 1, 1), inc=True)
assert len(instants) > 0
print("instants:", len(instants))
PY

echo "Calendar ($(du -h "$feed" | cut -f1) feed of 20,000 events)"
# Each side a whole process: ours reads the feed and expands it, the Python
# peer the same; both count what they found.
QUENLARK_BENCH_ICS_FROM=$from QUENLARK_BENCH_ICS_TO=$to \
  whole_process "parse + expand a year, 20,000 events" 3 CalendarBench ExpandFeed occurrences \
  recurring-ical-events "/usr/bin/python3 $peer_feed $feed" 'occurrences: (\d+)'
QUENLARK_BENCH_RULE='FREQ=DAILY;BYHOUR=9,12,15,18;BYMINUTE=0,30' QUENLARK_BENCH_RULE_START=20200101T090000 \
  QUENLARK_BENCH_ICS_FROM=$rule_from QUENLARK_BENCH_ICS_TO=$rule_to \
  whole_process "rule instants over ten years (about 29,000)" 5 CalendarBench RuleBetween instants \
  "dateutil rrule.between" "/usr/bin/python3 $peer_rule" 'instants: (\d+)'
echo "hostile feed (must end within 1 s and 100 MB): $(ours_ms CalendarBench HostileFeed) ms per expansion"
