#!/usr/bin/python3
# Regenerates tests/fixtures/calendar/expected.json: the occurrences of each
# hand-written corpus over a window, as Debian's python3-icalendar,
# python3-dateutil and python3-recurring-ical-events compute them. Floating
# times and dates are read in America/New_York, the zone CTest runs the
# calendar tests in. Run with /usr/bin/python3 after
#     apt-get install python3-dateutil python3-icalendar python3-recurring-ical-events
import datetime
import json
import os

import icalendar
import recurring_ical_events
from dateutil import tz

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "calendar")
LOCAL = tz.gettz("America/New_York")
UTC = datetime.timezone.utc
CORPORA = ["recurrence", "zones", "allday", "floating", "windows", "joinlinks"]
WINDOW = (datetime.datetime(2024, 1, 1, tzinfo=UTC), datetime.datetime(2025, 1, 1, tzinfo=UTC))


def instant(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            value = value.replace(tzinfo=LOCAL)
        return int(value.timestamp())
    midnight = datetime.datetime(value.year, value.month, value.day, tzinfo=LOCAL)
    return int(midnight.timestamp())


def main():
    result = {"window": [int(WINDOW[0].timestamp()), int(WINDOW[1].timestamp())], "corpora": {}}
    for name in CORPORA:
        with open(os.path.join(FIXTURES, name + ".ics"), "rb") as file:
            calendar = icalendar.Calendar.from_ical(file.read())
        # What the file itself says of each event's length: the peers give
        # the occurrences of an event without DTEND or DURATION a DTEND equal
        # to their start, where an all-day event lasts one day.
        lengthless = {str(c["UID"]) for c in calendar.walk("VEVENT") if "DTEND" not in c and "DURATION" not in c}
        rows = []
        for event in recurring_ical_events.of(calendar).between(*WINDOW):
            start = event["DTSTART"].dt
            if str(event["UID"]) in lengthless and not isinstance(start, datetime.datetime):
                end = start + datetime.timedelta(days=1)
            elif "DTEND" in event:
                end = event["DTEND"].dt
            elif "DURATION" in event:
                end = start + event["DURATION"].dt
            elif isinstance(start, datetime.datetime):
                end = start
            else:
                end = start + datetime.timedelta(days=1)
            rows.append({
                "uid": str(event["UID"]),
                "summary": str(event.get("SUMMARY", "")),
                "start": instant(start),
                "end": instant(end),
                "status": str(event.get("STATUS", "")).lower(),
            })
        rows.sort(key=lambda row: (row["start"], row["summary"], row["uid"]))
        result["corpora"][name] = rows
    with open(os.path.join(FIXTURES, "expected.json"), "w") as file:
        json.dump(result, file, indent=1, sort_keys=True)
        file.write("\n")


main()
