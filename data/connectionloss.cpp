/*
 * An Unknown flag counts as alive unless the SQLSTATE begins with 08.
 */
#include "connectionloss.h"

namespace orvane {

bool connectionLost(QStringView sqlState, DeadFlag deadFlag)
{
    return sqlState.startsWith(u"08") || deadFlag == DeadFlag::True;
}

} // namespace orvane
