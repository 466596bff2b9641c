/*
 * Builds the Spanish sentences shown when a wait ends early. Both messages give the reason first
 * and take their ending from one shared helper, so a task reads the same after a cancel as after a
 * timeout.
 */
#include "serverwait.h"

namespace orvane {

namespace {

// What was left undone, after "No se ..." / "no se ...".
QString notDone(const ServerWait &what)
{
    switch (what.task) {
    case ServerTask::Connect:
        return QStringLiteral("no se conectó con la base de datos");
    case ServerTask::Read:
        return QStringLiteral("no se leyó la tabla %1 y los datos mostrados no cambiaron").arg(what.table);
    case ServerTask::Save:
        return QStringLiteral("no se guardó nada y sus cambios se conservan: puede volver a guardarlos");
    case ServerTask::Delete:
        return QStringLiteral("no se borró nada");
    }
    return {};
}

} // namespace

QString cancelledMessage(const ServerWait &what)
{
    return QStringLiteral("Se dejó de esperar al servidor: ") + notDone(what);
}

QString timedOutMessage(const ServerWait &what, int seconds)
{
    // For a Delete and 30 seconds: "El servidor no respondió en 30 segundos (puede que otro
    // usuario esté usando esa fila): no se borró nada".
    QString text = QStringLiteral("El servidor no respondió en %1 segundos").arg(seconds);
    if (what.task == ServerTask::Save || what.task == ServerTask::Delete)
        text += QStringLiteral(" (puede que otro usuario esté usando esa fila)");
    return text + QStringLiteral(": ") + notDone(what);
}

} // namespace orvane
