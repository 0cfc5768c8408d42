/*
 * Keeps Qt events flowing while a test waits for a condition, writes and reads small files, and
 * builds alerts, so that hub tests can mix real processes with plain values.
 */
#include "HubTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>

bool HubTest::spinUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Waits at most 20 ms for an event, so a change that brings none, such as a file written
        // by another process, is still noticed soon.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QString HubTest::script(const QString &path, const QByteArray &body)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString HubTest::readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::optional<WatchAlert> HubTest::FakeSubjects::newestOpenAlert(const QString &id) const
{
    // The first match wins, so a test has to keep the list newest first.
    for (const WatchAlert &alert : alertList)
        if (alert.watchID == id && alert.isLive())
            return alert;
    return std::nullopt;
}

WatchAlert HubTest::alert(const QString &monitor, WatchAlert::Status status)
{
    WatchAlert made;
    made.id = QUuid::createUuid();
    made.watchID = monitor;
    made.watchName = QStringLiteral("Failed orders");
    made.status = status;
    return made;
}
