#pragma once
// The text of a whole-number field and the value it writes: typing keeps
// only the digits 0 to 9, clearing keeps the old value, a number beyond the
// largest 64-bit integer becomes that integer, and a value set by the caller
// replaces the text unless the text already reads as that value.

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class NumberFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE edit NOTIFY textChanged)
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY valueChanged)
public:
    explicit NumberFieldModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    qint64 value() const { return m_value; }
    QString valueText() const { return QString::number(m_value); }

    // The field was shown: its text becomes the value's digits.
    Q_INVOKABLE void appear();
    // The user changed the text.
    Q_INVOKABLE void edit(const QString &text);
    // The caller changed the value.
    void setValue(qint64 value);

Q_SIGNALS:
    void textChanged();
    void valueChanged();
    // The value changed through typing (not through setValue).
    void valueEdited(qint64 value);

private:
    void setText(const QString &text);

    QString m_text;
    qint64 m_value = 0;
    bool m_appeared = false;
};
