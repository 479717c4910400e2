#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// A deposit account that received money goes into.
class PaymentAccount {
public:
    explicit PaymentAccount(QCborMap json);

    const QCborMap& json() const { return m_json; }

    QString id() const;
    QString name() const;
    QString currency() const;
    bool active() const;

private:
    QCborMap m_json;
};

} // namespace app
