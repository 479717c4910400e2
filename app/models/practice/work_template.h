#pragma once

#include <QCborMap>
#include <QList>
#include <QString>

namespace app {

// A stored work template as the service sends it. Read-only: a changed template is a new one.
class WorkTemplate {
public:
    explicit WorkTemplate(QCborMap json);

    const QCborMap& json() const { return m_json; }

    QString id() const;
    QString name() const;
    QString title() const;
    QString description() const;
    bool isDefault() const;
    QString label() const;
    QCborMap type() const;
    // Task template maps by "Position", equal positions in the order the service listed them.
    QList<QCborMap> tasks() const;

private:
    QCborMap m_json;
};

} // namespace app
