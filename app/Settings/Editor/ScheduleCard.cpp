// The schedule card: when the monitor checks, and whether it is active.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Watch/ScheduleEditing.h"

// The draft stores the opposite flag, so this getter inverts it and setActive inverts it back when
// writing.
bool ScheduleCard::active() const
{
    return !m_page.m_draft.paused;
}

QString ScheduleCard::scheduleMode() const
{
    return ScheduleDraft::rawValue(m_page.m_draft.schedule.mode);
}

qint64 ScheduleCard::every() const
{
    return m_page.m_draft.every;
}

QString ScheduleCard::unit() const
{
    return MonitorDraft::rawValue(m_page.m_draft.unit);
}

bool ScheduleCard::limited() const
{
    return m_page.m_draft.schedule.limited;
}

bool ScheduleCard::usesCron() const
{
    return m_page.m_draft.schedule.usesCron;
}

QString ScheduleCard::cron() const
{
    return m_page.m_draft.schedule.cron;
}

void ScheduleCard::setActive(bool active)
{
    // The stored flag is inverted before comparing: with paused false, a call with true changes
    // nothing and returns before editDraft.
    if (active == !m_page.m_draft.paused)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.paused = !active; });
}

QString ScheduleCard::activeDetail() const
{
    return ScheduleEditing::activeDetail(m_page.m_draft.paused);
}

void ScheduleCard::setScheduleMode(const QString &mode)
{
    // The string is what scheduleMode hands out. One that names no mode gives an empty value, and
    // the draft stays as it is.
    const auto value = ScheduleDraft::modeFromRawValue(mode);
    if (!value || *value == m_page.m_draft.schedule.mode)
        return;
    // Unlike the plain fields, the mode is not simply assigned: ScheduleEditing::setMode receives
    // the whole draft with the current time and zone.
    m_page.editDraft([&](MonitorDraft &d) { ScheduleEditing::setMode(d, *value, m_page.now(), m_page.m_services.zone); });
}

QVariantList ScheduleCard::modeOptions() const
{
    QVariantList options;
    for (ScheduleDraft::Mode mode : ScheduleDraft::allModes())
        options.append(QVariantMap{{QStringLiteral("id"), ScheduleDraft::rawValue(mode)},
                                   {QStringLiteral("title"), ScheduleDraft::title(mode)}});
    return options;
}

void ScheduleCard::setEvery(qint64 every)
{
    if (every == m_page.m_draft.every)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.every = every; });
}

void ScheduleCard::setUnit(const QString &unit)
{
    const auto value = MonitorDraft::unitFromRawValue(unit);
    if (!value || *value == m_page.m_draft.unit)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.unit = *value; });
}

// The units on offer depend on the draft, so this list has to be read again after an edit. Each
// raw value serves as both stored value and label, and setUnit takes it back.
QVariantList ScheduleCard::unitOptions() const
{
    QVariantList options;
    for (MonitorDraft::IntervalUnit unit : ScheduleEditing::unitOptions(m_page.m_draft))
        options.append(option(MonitorDraft::rawValue(unit), MonitorDraft::rawValue(unit)));
    return options;
}

void ScheduleCard::setLimited(bool limited)
{
    if (limited == m_page.m_draft.schedule.limited)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.schedule.limited = limited; });
}

// Walks dayOrder and keeps the days the draft contains, so the result follows the display order
// and not the order in which days were toggled.
QVariantList ScheduleCard::days() const
{
    QVariantList list;
    for (int day : ScheduleEditing::dayOrder())
        if (m_page.m_draft.schedule.days.contains(day))
            list.append(day);
    return list;
}

// Unlike days(), this returns an entry for each day in the order, picked or not, with the state in
// "selected". The "day" number is what toggleDay expects.
QVariantList ScheduleCard::dayButtons() const
{
    QVariantList buttons;
    for (int day : ScheduleEditing::dayOrder())
        buttons.append(QVariantMap{{QStringLiteral("day"), day},
                                   {QStringLiteral("letter"), ScheduleEditing::dayLetter(day)},
                                   {QStringLiteral("name"), ScheduleEditing::dayName(day)},
                                   {QStringLiteral("selected"), m_page.m_draft.schedule.days.contains(day)}});
    return buttons;
}

void ScheduleCard::toggleDay(int day)
{
    // Days are numbered 0 to 6. A number such as 7 is dropped before an edit starts, so it can
    // never enter the draft's set.
    if (day < 0 || day > 6)
        return;
    m_page.editDraft([&](MonitorDraft &d) {
        if (d.schedule.days.contains(day))
            d.schedule.days.remove(day);
        else
            d.schedule.days.insert(day);
    });
}

QString ScheduleCard::windowStart() const
{
    return ScheduleEditing::timeText(m_page.m_draft.schedule.start);
}

QString ScheduleCard::windowEnd() const
{
    return ScheduleEditing::timeText(m_page.m_draft.schedule.end);
}

void ScheduleCard::setWindowStart(const QString &text)
{
    // Text that does not parse leaves the draft alone and ends in refresh(true) in place of an
    // edit. The false flag is also what the other time fields pass; only the window's end passes
    // true.
    if (const auto minutes = ScheduleEditing::minutesFromText(text, false))
        m_page.editDraft([&](MonitorDraft &d) { d.schedule.start = *minutes; });
    else
        refresh(true);
}

void ScheduleCard::setWindowEnd(const QString &text)
{
    // The true flag sets the end of the window apart from its start, so the two setters cannot
    // share one parsing call unchanged.
    if (const auto minutes = ScheduleEditing::minutesFromText(text, true))
        m_page.editDraft([&](MonitorDraft &d) { d.schedule.end = *minutes; });
    else
        refresh(true);
}

// Keeps the draft's own order, because a position in this list is the index that setTime and
// removeTime use on the draft's times.
QStringList ScheduleCard::times() const
{
    QStringList texts;
    for (int minutes : m_page.m_draft.schedule.times)
        texts.append(ScheduleEditing::timeText(minutes));
    return texts;
}

void ScheduleCard::addTime()
{
    m_page.editDraft([](MonitorDraft &d) { ScheduleEditing::addTime(d); });
}

void ScheduleCard::removeTime(int index)
{
    m_page.editDraft([&](MonitorDraft &d) { ScheduleEditing::removeTime(d, index); });
}

void ScheduleCard::setTime(int index, const QString &text)
{
    const auto minutes = ScheduleEditing::minutesFromText(text, false);
    // Parsing and bounds are both checked before the edit, since the lambda indexes the list
    // directly. With two times, indexes 0 and 1 are accepted and 2 only refreshes.
    if (!minutes || index < 0 || index >= m_page.m_draft.schedule.times.size()) {
        refresh(true);
        return;
    }
    m_page.editDraft([&](MonitorDraft &d) { d.schedule.times[index] = *minutes; });
}

void ScheduleCard::toggleCron()
{
    m_page.editDraft([](MonitorDraft &d) { ScheduleEditing::toggleCron(d); });
}

void ScheduleCard::setCron(const QString &cron)
{
    if (cron == m_page.m_draft.schedule.cron)
        return;
    m_page.editDraft([&](MonitorDraft &d) { d.schedule.cron = cron; });
}

// The wording names what the click will do next, so while cron is in use it offers the way back to
// days and times.
QString ScheduleCard::cronToggleText() const
{
    return m_page.m_draft.schedule.usesCron ? QStringLiteral("Advanced: cron. Click to pick days and times instead.")
                                     : QStringLiteral("Advanced: write it as cron");
}

QString ScheduleCard::onceDate() const
{
    const LocalDateTime value = ScheduleEditing::onceOrNow(m_page.m_draft, m_page.now(), m_page.m_services.zone);
    // ISO form, such as 2031-04-09, is also what setOnceDate parses, so the text can be handed
    // back unchanged.
    return QDate(value.year, value.month, value.day).toString(Qt::ISODate);
}

QString ScheduleCard::onceTime() const
{
    const LocalDateTime value = ScheduleEditing::onceOrNow(m_page.m_draft, m_page.now(), m_page.m_services.zone);
    // timeText takes minutes since midnight: 14:30 becomes 14 * 60 + 30 = 870.
    return ScheduleEditing::timeText(value.hour * 60 + value.minute);
}

void ScheduleCard::setOnceDate(const QString &isoDate)
{
    // Surrounding spaces are tolerated, but a day that does not exist, such as February 30, gives
    // an invalid date and the draft is not edited.
    const QDate date = QDate::fromString(isoDate.trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        refresh(true);
        return;
    }
    m_page.editDraft([&](MonitorDraft &d) {
        ScheduleEditing::setOnceDay(d, date.year(), date.month(), date.day(), m_page.now(), m_page.m_services.zone);
    });
}

void ScheduleCard::setOnceTime(const QString &text)
{
    const auto minutes = ScheduleEditing::minutesFromText(text, false);
    if (!minutes) {
        refresh(true);
        return;
    }
    // Only the minutes of the day are passed here and only the day in setOnceDate, so each field
    // edits its own half of the moment.
    m_page.editDraft([&](MonitorDraft &d) { ScheduleEditing::setOnceMinutes(d, *minutes, m_page.now(), m_page.m_services.zone); });
}

QString ScheduleCard::summaryProblem() const
{
    // A valid m_summaryAt fixes the instant the summary is worked out for, so the problem,
    // description and next check agree with each other. Without it each getter takes its own
    // now(). No problem reads as an empty string.
    return ScheduleEditing::summary(m_page.m_draft, m_page.m_summaryAt.isValid() ? m_page.m_summaryAt : m_page.now(), m_page.m_services.zone).problem.value_or(QString());
}

QString ScheduleCard::summaryDescription() const
{
    return ScheduleEditing::summary(m_page.m_draft, m_page.m_summaryAt.isValid() ? m_page.m_summaryAt : m_page.now(), m_page.m_services.zone).description;
}

QString ScheduleCard::summaryNext() const
{
    return ScheduleEditing::summary(m_page.m_draft, m_page.m_summaryAt.isValid() ? m_page.m_summaryAt : m_page.now(), m_page.m_services.zone).next;
}

void ScheduleCard::refreshSummary()
{
    // Stored before the refresh, so that summaries read in response to it are already worked out
    // for the new instant.
    m_page.m_summaryAt = m_page.now();
    refresh(true);
}
