#include "backend.h"

#include "errors.h"

namespace orvane {

QString quoteIdentifier(const QString &name, QChar open, QChar close)
{
    QString quoted = name;
    quoted.replace(close, QString(2, close));
    return open + quoted + close;
}

void throwCancelled() { throw ProviderError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"), 0); }

} // namespace orvane
