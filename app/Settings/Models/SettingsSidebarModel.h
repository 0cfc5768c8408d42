#pragma once
// The rows of the settings sidebar (one per section, in the groups' order)
// with their counts, attention dots and selection; the collapsed state,
// remembered between runs; and what choosing a row does.

#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Navigation/SettingsSources.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSettings;

class SettingsSidebarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString toggleHelp READ toggleHelp NOTIFY collapsedChanged)
    Q_PROPERTY(qreal width READ width NOTIFY collapsedChanged)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString productSubtitle READ productSubtitle CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        GroupTitleRole,
        StartsGroupRole,
        FirstGroupRole,
        TitleRole,
        SymbolRole,
        TintRole,
        CountRole, // the count as text; empty for none
        DotRole,   // the dot's colour; transparent for none
        HasDotRole,
        SelectedRole,
        AccessibleLabelRole,
    };

    static constexpr qreal expandedWidth = 224;
    static constexpr qreal collapsedWidth = 80;
    static QString collapsedKey() { return QStringLiteral("sidebarCollapsed"); }
    // The attention dot on the always-dark window.
    static QColor watchColor() { return QColor::fromRgbF(0.9490196f, 1.0f, 0.0f); }

    SettingsSidebarModel(SettingsNavigation *navigation, SettingsSources *sources,
                         std::shared_ptr<QSettings> defaults, QObject *parent = nullptr);
    ~SettingsSidebarModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    std::optional<qint64> count(SettingsSection section) const;
    std::optional<QColor> dot(SettingsSection section) const;

    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    Q_INVOKABLE void toggleCollapsed() { setCollapsed(!m_collapsed); }
    QString toggleHelp() const;
    qreal width() const { return m_collapsed ? collapsedWidth : expandedWidth; }

    QString productName() const;
    QString productSubtitle() const;
    QString versionLine() const;
    QString quitTitle() const { return QStringLiteral("Quit Quenlark"); }

    void select(SettingsSection section);
    Q_INVOKABLE void select(const QString &section);
    Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }

Q_SIGNALS:
    void collapsedChanged();
    // A row switched the section: no field of the new pane may keep focus.
    void sectionSwitched();
    void quitRequested();

private:
    // What the rows show that the sources change: compared after each
    // change, so only a row whose figure changed is told to redraw.
    struct Shown {
        qsizetype monitors = 0;
        qsizetype newAlerts = 0;
        qsizetype liveAgents = 0;
        bool agentNeedsYou = false;
    };
    Shown shown() const;
    void sourcesChanged();
    void sectionChanged();
    void changedRows(const QList<SettingsSection> &sections, const QList<int> &roles);

    SettingsNavigation *m_navigation;
    SettingsSources *m_sources;
    std::shared_ptr<QSettings> m_defaults;
    bool m_collapsed = false;
    Shown m_shown;
    SettingsSection m_selected;
};
