#include "SQL/SQLWireBuffer.h"

#include "Support/URLError.h"

QByteArrayView SQLWireBuffer::take(qsizetype n)
{
    if (n <= 0)
        return {};
    if (m_data.size() - m_start < n) {
        // Keep only the unread tail before reading more, so the buffer stays
        // near one chunk plus one message.
        if (m_start > 0) {
            m_data.remove(0, m_start);
            m_start = 0;
        }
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
