#pragma once
// Shared by the item tests: readable failure output for Qt values and a
// connector error type like the ones real connectors declare.

#include "Connectors/Connectors.h"
#include "../TestSupport/QtPrinting.h"

class SampleConnectorError : public ProviderError {
public:
    static SampleConnectorError invalid(QString message)
    {
        SampleConnectorError error;
        error.m_message = std::move(message);
        return error;
    }
    QString message() const override { return m_message; }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::query; }

private:
    QString m_message;
};

// The message of the SampleConnectorError the call throws, or a note that it
// threw nothing.
template <typename Call>
QString invalidMessage(Call call)
{
    try {
        call();
    } catch (const SampleConnectorError &error) {
        return error.message();
    }
    return QStringLiteral("(no SampleConnectorError thrown)");
}
