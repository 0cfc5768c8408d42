#pragma once
// The monitor editor's forms for the four local dev kinds: a body read into
// fields as typed, and written back. Values are not judged here; the query
// reader reports them when it reads the saved body.

#include "Connectors/DeclaredForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace LocalDevForms {
// "port:" and the ports text without white space; "port:any" when empty.
QString portWord(const QString &ports);
} // namespace LocalDevForms

struct LocalDevConflictsForm {
    QString ports;

    static auto form()
    {
        return DeclaredForms::fields(DeclaredForms::written(
            u"ports", &LocalDevConflictsForm::ports, +[](const QString &ports) { return QStringList{LocalDevForms::portWord(ports)}; }));
    }
    static std::optional<LocalDevConflictsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(LocalDevConflictsForm);
};

struct LocalDevPortsForm {
    QString ports;
    QStringList programs;

    static auto form()
    {
        using F = LocalDevPortsForm;
        return DeclaredForms::fields(
            DeclaredForms::written(u"ports", &F::ports,
                                   +[](const QString &ports) { return QStringList{LocalDevForms::portWord(ports)}; }),
            DeclaredForms::words(u"programs", u"program", &F::programs));
    }
    static std::optional<LocalDevPortsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(LocalDevPortsForm);
};

struct LocalDevDownForm {
    QString target = QStringLiteral("port"); // "url" selects url, anything else port
    QString port;
    QString url;

    static auto form()
    {
        using F = LocalDevDownForm;
        namespace D = DeclaredForms;
        return D::fields(D::shown(u"target", &F::target), D::shown(u"port", &F::port), D::shown(u"url", &F::url),
                         D::also<F>(+[](const F &form) {
                             const QString key = form.target == u"url" ? QStringLiteral("url") : QStringLiteral("port");
                             const QString &value = form.target == u"url" ? form.url : form.port;
                             return QStringList{KeyValueQueryForms::word(key, value).value_or(QString())};
                         }));
    }
    static std::optional<LocalDevDownForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(LocalDevDownForm);
};

struct LocalDevHeavyForm {
    QString memory;
    QString cpu; // without its "%"
    QStringList programs;

    static auto form()
    {
        using F = LocalDevHeavyForm;
        namespace D = DeclaredForms;
        return D::fields(D::word(u"memory", &F::memory), D::written(u"cpu", &F::cpu, &cpuWords),
                         D::words(u"programs", u"program", &F::programs));
    }
    // "cpu:80%" of the share typed, white space and "%" taken out.
    static QStringList cpuWords(const QString &cpu);
    static std::optional<LocalDevHeavyForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(LocalDevHeavyForm);
};
