#include "core/json_text.h"

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app::json_text {

QCborValue parse(QByteArrayView)
{
    throw FormatError(u"Not implemented yet."_s);
}

QCborValue parse(const QString& text)
{
    return parse(QByteArrayView(text.toUtf8()));
}

QByteArray write(const QCborValue&)
{
    throw FormatError(u"Not implemented yet."_s);
}

QString writeText(const QCborValue& value)
{
    return QString::fromUtf8(write(value));
}

} // namespace app::json_text
