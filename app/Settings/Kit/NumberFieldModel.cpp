#include "Settings/Kit/NumberFieldModel.h"

#include <charconv>
#include <limits>

namespace {

// Reads an optional sign and then only ASCII digits, within range.
std::optional<qint64> readInteger(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    qint64 value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

NumberFieldModel::NumberFieldModel(QObject *parent) : QObject(parent) {}

void NumberFieldModel::appear()
{
    m_appeared = true;
    setText(QString::number(m_value));
}

void NumberFieldModel::edit(const QString &typed)
{
    QString digits;
    digits.reserve(typed.size());
    for (const QChar c : typed)
        if (c.unicode() < 128 && c.isDigit())
            digits.append(c);
    setText(digits);
    if (digits.isEmpty())
        return; // clearing the field never writes 0
    const auto read = readInteger(digits);
    const qint64 value = read.value_or(std::numeric_limits<qint64>::max());
    if (!read) {
        // Too large: the field shows the largest integer it wrote, even when
        // the value was that integer already and so does not change.
        setText(QString::number(value));
    }
    if (value != m_value) {
        m_value = value;
        Q_EMIT valueChanged();
        Q_EMIT valueEdited(value);
    }
}

void NumberFieldModel::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    if (!m_appeared)
        return;
    if (readInteger(m_text) == std::optional<qint64>(value))
        return; // the typed text stays as typed, leading zeros included
    setText(QString::number(value));
}

void NumberFieldModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

#include "moc_NumberFieldModel.cpp"
