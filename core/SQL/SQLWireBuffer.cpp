#include "SQL/SQLWireBuffer.h"

#include "Support/URLError.h"

namespace {

constexpr qsizetype largeBlock = qsizetype(1) << 20;

} // namespace

QByteArrayView SQLWireBuffer::take(qsizetype n)
{
    if (n <= 0)
        return {};
    if (m_data.size() - m_start < n) {
        // Keep only the unread tail before reading more, so the buffer stays
        // near one chunk plus one message. A block grown for a large message
        // is given back once that message is done with, so its bytes are
        // not held beside the rows decoded from them for the whole session.
        if (m_data.capacity() > largeBlock && m_data.size() - m_start <= largeBlock / 4) {
            m_data = QByteArray(m_data.constData() + m_start, m_data.size() - m_start);
            m_start = 0;
        } else if (m_start > 0) {
            m_data.remove(0, m_start);
            m_start = 0;
        }
        // A large message is received into a block of its own size, not into
        // one grown by doubling (up to twice its size).
        if (n > largeBlock && m_data.capacity() < n)
            m_data.reserve(n);
        while (m_data.size() < n) {
            const QByteArray chunk = m_stream->read();
            if (chunk.isEmpty())
                throw URLError(URLError::Code::networkConnectionLost);
            m_data.append(chunk);
        }
    }
    const QByteArrayView view(m_data.constData() + m_start, n);
    m_start += n;
    return view;
}
