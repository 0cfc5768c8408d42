#pragma once
// The reply field's words and their delivery. A send is guarded: while one
// is under way, Return does nothing, so the words go once. When it is taken,
// only what was sent leaves the field: words typed meanwhile stay.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ReplyDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool refused READ refused NOTIFY refusedChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
public:
    // Delivers the words and, later or at once, calls back whether they were taken.
    using Send = std::function<void(const QString &words, std::function<void(bool taken)> done)>;

    explicit ReplyDraft(QObject *parent = nullptr);
    void setSend(Send send) { m_send = std::move(send); }

    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft);
    bool refused() const { return m_refused; }
    bool sending() const { return m_sending; }
    bool canSend() const;

    // True when a delivery was started.
    Q_INVOKABLE bool submit();

Q_SIGNALS:
    void draftChanged();
    void refusedChanged();
    void sendingChanged();

private:
    void finish(quint64 attempt, const QString &sent, bool taken);
    void setRefused(bool refused);

    Send m_send;
    QString m_draft;
    bool m_refused = false;
    bool m_sending = false;
    quint64 m_attempt = 0;
};
