#include "backend.h"

namespace orvane {

QString quoteIdentifier(const QString &name, QChar open, QChar close)
{
    QString quoted = name;
    quoted.replace(close, QString(2, close));
    return open + quoted + close;
}

} // namespace orvane
