#pragma once

#include <QStringView>

namespace orvane {

// The driver's answer to "is the connection dead?" (SQL_ATTR_CONNECTION_DEAD); Unknown when it
// cannot say.
enum class DeadFlag { False, True, Unknown };

// Whether a failure on an open session means the session is gone and must not be used again. Class 08
// ("connection exception") says so whatever the flag; any other SQLSTATE only when the driver says the
// connection is dead. A time-out (HYT00, HYT01) or a cancelled statement (HY008) leaves a live session
// usable.
bool connectionLost(QStringView sqlState, DeadFlag deadFlag);

} // namespace orvane
