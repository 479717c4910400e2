#include "state/service_gate_checks.h"

#include <QUrl>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QString invalidWorkingPapers = u"Invalid working papers request."_s;
const QString invalidEmail = u"This email operation is not available."_s;
const QString invalidTaxSlips = u"Invalid tax slips request."_s;

// A path that the address resolution sends unchanged: on the origin only, no query or fragment,
// no "." or ".." segment (also percent-encoded), no encoded slash, no back slash, no line break.
// An allow-list matched before resolution could otherwise be walked out of ("/api/x/../odata/y").
bool isPlainPath(const QString& path) {
    if (!path.startsWith(u'/') || path.startsWith(u"//"_s))
        return false;
    for (QChar c : path) {
        if (c == u'?' || c == u'#' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    if (path.contains(u"%2f"_s, Qt::CaseInsensitive) || path.contains(u"%5c"_s, Qt::CaseInsensitive))
        return false;
    for (const QString& segment : path.split(u'/')) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == u"."_s || decoded == u".."_s)
            return false;
    }
    return true;
}

} // namespace

void ServiceGateChecks::setWorkingPapersCheck(RequestCheck check) {
    m_workingPapers = std::move(check);
}
void ServiceGateChecks::setEmailCheck(RequestCheck check) {
    m_email = std::move(check);
}
void ServiceGateChecks::setTaxSlipsCheck(TaxSlipsCheck check) {
    m_taxSlips = std::move(check);
}

void ServiceGateChecks::checkWorkingPapers(const QString& method, const QString& path) const {
    if (!isPlainPath(path) || !m_workingPapers)
        throw ApiException(invalidWorkingPapers);
    m_workingPapers(method, path);
}

void ServiceGateChecks::checkEmail(const QString& method, const QString& path) const {
    if (!isPlainPath(path) || !m_email)
        throw ApiException(invalidEmail);
    m_email(method, path);
}

void ServiceGateChecks::checkTaxSlips(const QString& method, const QString& path, bool binary) const {
    if (!isPlainPath(path) || !m_taxSlips)
        throw ApiException(invalidTaxSlips);
    m_taxSlips(method, path, binary);
}

QRegularExpression ServiceGateChecks::pattern(const QString& expression) {
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

} // namespace app
