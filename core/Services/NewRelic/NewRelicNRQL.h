#pragma once
// An NRQL query of one New Relic account: the text checked and cleaned, sent
// as a GraphQL variable (never inside the document) with a 25 s limit at the
// service, and the result objects made a typed table, "facet" first.

#include "Services/NewRelic/NewRelicClient.h"

class NewRelicNRQL {
public:
    // NewRelicError::invalid on a blank text or one that is not SELECT or FROM first.
    explicit NewRelicNRQL(const QString &text);
    QString nrql;

    static QString document(qint64 account);
    static ResultSet rows(const QList<JSONObject> &objects);
    // NewRelicError::refused when the answer has no results list.
    ResultSet run(const NewRelicClient &client, qint64 account) const;
};
