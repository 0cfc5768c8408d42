#include "Agents/AgentJSON.h"

#include "Agents/AgentFileReading.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AgentJSON {

std::optional<JSONObject> object(QByteArrayView bytes)
{
    auto value = JSONValue::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->objectValue();
}

std::optional<QByteArray> regularFile(const QString &path, qint64 limit)
{
    // Regular files only, looked at before they are opened: a FIFO or a
    // device named by an agent's files would block the reader or never end,
    // and a link could lead anywhere.
    AgentFileReading::ReadOnlyFile handle(path);
    const int fd = handle.fd;
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        out = bytes;
    }
    return out;
}

std::optional<JSONObject> objectFile(const QString &path, qint64 limit)
{
    const auto bytes = regularFile(path, limit);
    if (!bytes)
        return std::nullopt;
    return object(*bytes);
}

std::optional<QString> text(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->stringValue();
}

QString textOr(const JSONObject &object, QStringView key)
{
    return text(object, key).value_or(QString());
}

bool isTrue(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    return value && value->isBool() && value->boolValue();
}

const JSONObject *objectAt(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    if (!value || !value->isObject())
        return nullptr;
    return &value->objectValue();
}

bool isArray(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    return value && value->isArray();
}

QList<JSONObject> objects(const JSONObject &object, QStringView key)
{
    QList<JSONObject> out;
    const JSONValue *value = object.find(key);
    if (!value || !value->isArray())
        return out;
    for (const JSONValue &element : value->arrayValue()) {
        if (element.isObject())
            out.append(element.objectValue());
    }
    return out;
}

std::optional<qint64> integer(const JSONValue &value)
{
    if (!value.isNumber())
        return std::nullopt;
    bool ok = false;
    const qint64 n = value.numberValue().toLongLong(&ok);
    if (ok)
        return n;
    // "12.0" and "1e3" are whole numbers too.
    // The range is checked before the cast: casting a double outside it is undefined.
    const auto d = value.doubleValue();
    if (d && *d < 9.2e18 && *d > -9.2e18 && *d == double(qint64(*d)))
        return qint64(*d);
    return std::nullopt;
}

std::optional<qint64> integer(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    if (!value)
        return std::nullopt;
    return integer(*value);
}

std::optional<double> number(const JSONObject &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

QByteArray compactEscapingSlashes(const JSONValue &value)
{
    // A "/" can stand only inside a string in JSON text, so replacing every
    // one escapes exactly the slashes of the strings.
    QByteArray bytes = value.data(JSONFormat::compact);
    bytes.replace("/", "\\/");
    return bytes;
}

} // namespace AgentJSON
