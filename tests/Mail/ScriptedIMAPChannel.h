#pragma once
// An IMAP channel in memory: it hands out a recorded server's bytes (whole,
// or one byte at a time) and keeps what the client sent. Once the script is
// used up the server is silent: the next read times out.

#include "Services/Mail/IMAPTransport.h"
#include "Support/URLError.h"

#include <QtCore/QByteArrayList>

#include <memory>

namespace MailTest {

struct ScriptedIMAPState {
    QByteArray script;
    qsizetype position = 0;
    bool byteByByte = false;
    bool closeAtEnd = false; // an orderly close instead of silence
    QByteArray sent;
    int closes = 0;
    QList<double> timeouts;
};

class ScriptedIMAPChannel final : public IMAPChannel {
public:
    explicit ScriptedIMAPChannel(std::shared_ptr<ScriptedIMAPState> state) : m_state(std::move(state)) {}

    void send(const QByteArray &bytes) override { m_state->sent += bytes; }
    QByteArray receive(double timeout) override
    {
        m_state->timeouts.append(timeout);
        if (m_state->position >= m_state->script.size()) {
            if (m_state->closeAtEnd)
                return {};
            throw URLError(URLError::Code::timedOut);
        }
        const qsizetype count = m_state->byteByByte ? 1 : std::min<qsizetype>(65536, m_state->script.size() - m_state->position);
        const QByteArray chunk = m_state->script.mid(m_state->position, count);
        m_state->position += count;
        return chunk;
    }
    void close() override { ++m_state->closes; }

private:
    std::shared_ptr<ScriptedIMAPState> m_state;
};

class ScriptedIMAPConnector final : public IMAPConnecting {
public:
    explicit ScriptedIMAPConnector(std::shared_ptr<ScriptedIMAPState> state) : state(std::move(state)) {}
    std::unique_ptr<IMAPChannel> open(const QString &host, int port, double) override
    {
        opened.append(host + u':' + QString::number(port));
        return std::make_unique<ScriptedIMAPChannel>(state);
    }
    std::shared_ptr<ScriptedIMAPState> state;
    QStringList opened;
};

} // namespace MailTest
