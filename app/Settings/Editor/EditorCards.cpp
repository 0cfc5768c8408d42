/*
 * Gives every card its change check: refresh reads the properties tied to changed through Qt's
 * meta-object and signals when they differ from the last reading.
 */
#include "Settings/Editor/EditorCards.h"

#include "Settings/Editor/MonitorEditorModel.h"

#include <QtCore/QMetaProperty>

EditorCard::EditorCard(MonitorEditorModel &page)
    : QObject(&page), m_page(page)
{
}

void EditorCard::refresh(bool always)
{
    const QMetaObject *meta = metaObject();
    const QMetaMethod told = QMetaMethod::fromSignal(&EditorCard::changed);
    QVariantList shown;
    // Starts past QObject's own properties, leaving out objectName.
    for (int index = QObject::staticMetaObject.propertyCount(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        if (property.notifySignal() == told)
            shown.append(property.read(this));
    }
    if (!always && shown == m_shown)
        return;
    // Stored before the signal, so a refresh set off by a listener compares with the new values.
    m_shown = std::move(shown);
    Q_EMIT changed();
}

QVariantMap EditorCard::option(const QVariant &value, const QString &label)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

#include "moc_EditorCards.cpp"
