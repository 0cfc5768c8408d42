/*
 * Follows a log by handing a copy of the transcript to the runner, which reads the file and sends
 * the whole copy back to apply(), where the shown state is replaced. Timer ticks and requests for
 * earlier history share m_reading: it is set before the work is handed over and cleared in
 * apply(), so two results cannot overwrite each other. The library keeps one reader per file and
 * owns it until it is dropped.
 */
#include "Bar/ConversationReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>

ConversationReader::Runner ConversationReader::pool()
{
    return [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}

ConversationReader::ConversationReader(AgentKind kind, QString file, Runner runner, QObject *parent)
    : QObject(parent), m_file(std::move(file)), m_runner(std::move(runner)), m_transcript(kind, firstWindow)
{
}

void ConversationReader::start()
{
    if (m_timer)
        return;
    // Reads at once rather than after the first half second. The timer's existence is also the
    // mark that start() has already run.
    refresh();
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &ConversationReader::refresh);
    m_timer->start();
}

void ConversationReader::stop()
{
    // A read under way is not cancelled; its result is still applied. The null pointer lets
    // start() begin again.
    delete m_timer;
    m_timer = nullptr;
}

qint64 ConversationReader::periodic(AgentTranscript &copy, const QString &file)
{
    copy.read(file);
    qint64 added = 0;
    // One wide guess may still fall short of the target, so it is refined, but at most three times
    // per read.
    for (int pass = 0; pass < 3; ++pass) {
        const qsizetype entries = copy.conversation().entries.size();
        if (entries >= entryTarget || copy.start() == 0 || !copy.window() || *copy.window() >= widenLimit)
            break;
        const quint64 window = *copy.window();
        const quint64 divisor = entries > 1 ? quint64(entries) : 1;
        // Average bytes per entry times the entries missing, doubled for slack. With 10 entries in
        // 262144 bytes: 26214 * 20 * 2 = 1048560 more. Without entries the divisor is 1 and the
        // limit below cuts the result.
        const quint64 wanted = (window / divisor) * quint64(entryTarget - entries) * 2;
        added += copy.readEarlier(file, std::min(wanted, widenLimit - window));
    }
    return added;
}

std::optional<quint64> ConversationReader::earlierBytes(const AgentTranscript &transcript)
{
    if (!transcript.window() || *transcript.window() >= windowCap)
        return std::nullopt;
    const quint64 window = *transcript.window();
    // Three more windows make it four times as large: 256 KiB grows by 768 KiB. From 4 MiB the 8
    // MiB step is the smaller, and near the cap just the rest is added.
    return std::min({3 * window, earlierStep, windowCap - window});
}

void ConversationReader::refresh()
{
    if (m_reading)
        return;
    m_reading = true;
    QPointer<ConversationReader> self(this);
    QThread *home = thread();
    // The work touches its own copies alone, so the reader may be deleted meanwhile; self is
    // looked at when the result is delivered.
    m_runner([self, home, copy = m_transcript, file = m_file]() mutable {
        const qint64 added = periodic(copy, file);
        auto done = [self, copy = std::move(copy), added]() mutable {
            if (self)
                self->apply(std::move(copy), added);
        };
        // A runner working in place applies the result before refresh() returns. Otherwise it is
        // queued to the application object, which can stand as receiver when the reader is already
        // gone.
        if (QThread::currentThread() == home)
            done();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
    });
}

void ConversationReader::readEarlier()
{
    const std::optional<quint64> bytes = earlierBytes(m_transcript);
    if (m_reading || m_transcript.start() == 0 || !bytes)
        return;
    m_reading = true;
    m_readingEarlier = true;
    // Sent before the work is handed over: with a runner working in place, readingEarlier() would
    // be false again afterwards.
    Q_EMIT changed();
    QPointer<ConversationReader> self(this);
    QThread *home = thread();
    m_runner([self, home, copy = m_transcript, file = m_file, bytes]() mutable {
        const qint64 added = copy.readEarlier(file, *bytes);
        auto done = [self, copy = std::move(copy), added]() mutable {
            if (self)
                self->apply(std::move(copy), added);
        };
        if (QThread::currentThread() == home)
            done();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
    });
}

void ConversationReader::apply(AgentTranscript result, qint64 addedInFront)
{
    m_transcript = std::move(result);
    // If 12 entries came in front, first goes from 0 to -12, and the entry that was number 0 still
    // is.
    if (addedInFront > 0)
        m_first -= addedInFront;
    if (!m_conversation || *m_conversation != m_transcript.conversation())
        m_conversation = m_transcript.conversation();
    // At the window's cap there is nothing more to load on request.
    m_hasEarlier = m_transcript.start() != 0 && earlierBytes(m_transcript).has_value();
    // Both flags fall before the signal, so a listener may ask for the next read from its slot.
    m_readingEarlier = false;
    m_reading = false;
    Q_EMIT changed();
}

ConversationLibrary::ConversationLibrary(ConversationReader::Runner runner) : m_runner(std::move(runner)) {}

ConversationLibrary::~ConversationLibrary()
{
    // The readers are made without a parent, so nothing else deletes those still held here.
    qDeleteAll(m_readers);
}

ConversationReader *ConversationLibrary::reader(AgentKind kind, const QString &file)
{
    // Moves the file to the end, so the list runs from least to most recently requested and holds
    // each file once.
    m_used.removeAll(file);
    m_used.append(file);
    if (ConversationReader *cached = m_readers.value(file))
        return cached;
    auto *made = new ConversationReader(kind, file, m_runner);
    m_readers.insert(file, made);
    // Checked after each insertion, so one removal is enough. The new file stands last and cannot
    // be the one dropped.
    if (m_used.size() > limit) {
        const QString dropped = m_used.takeFirst();
        // A panel may still show it: let the event loop end it.
        if (ConversationReader *old = m_readers.take(dropped))
            old->deleteLater();
    }
    return made;
}

void ConversationLibrary::prepare(const QList<std::pair<AgentKind, std::optional<QString>>> &agents)
{
    for (const auto &[kind, file] : agents)
        if (file)
            reader(kind, *file)->refresh();
}

#include "moc_ConversationReader.cpp"
