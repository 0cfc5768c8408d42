#pragma once
// The received bytes of a database session, taken message by message in
// place: a session reads a header and a body as views into this buffer
// instead of copying each out, so reading a large result costs no more than
// decoding its values. Bytes are read from the stream only as they are
// needed, so an announced length never reserves memory before it arrives.

#include "Transports/WireStream.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <memory>

class SQLWireBuffer {
public:
    explicit SQLWireBuffer(std::shared_ptr<WireStream> stream) : m_stream(std::move(stream)) {}

    WireStream &stream() const { return *m_stream; }

    // The next n bytes, reading the stream while fewer are held. The view
    // stays valid until the next take. A stream that ends first throws
    // URLError::networkConnectionLost, as WireReader does.
    QByteArrayView take(qsizetype n);

    // True when nothing received is left unread.
    bool isEmpty() const { return m_start >= m_data.size(); }

private:
    std::shared_ptr<WireStream> m_stream;
    QByteArray m_data;
    qsizetype m_start = 0; // bytes before this index were taken
};
