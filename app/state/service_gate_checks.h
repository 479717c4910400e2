#pragma once

#include <functional>

#include <QRegularExpression>
#include <QString>

namespace app {

// The allow-lists of the three raw request gates of one engine. Each feature plugs its own list in
// at start-up (through AppServices); a check throws its ApiException refusal. Without a list every
// request is refused.
class ServiceGateChecks {
public:
    using RequestCheck = std::function<void(const QString& method, const QString& path)>;
    using TaxSlipsCheck = std::function<void(const QString& method, const QString& path, bool binary)>;

    void setWorkingPapersCheck(RequestCheck check);
    void setEmailCheck(RequestCheck check);
    void setTaxSlipsCheck(TaxSlipsCheck check);

    void checkWorkingPapers(const QString& method, const QString& path) const;
    void checkEmail(const QString& method, const QString& path) const;
    void checkTaxSlips(const QString& method, const QString& path, bool binary) const;

    // A list pattern matched against the whole text: "$" alone would let a trailing line break by.
    static QRegularExpression pattern(const QString& expression);

private:
    RequestCheck m_workingPapers;
    RequestCheck m_email;
    TaxSlipsCheck m_taxSlips;
};

} // namespace app
