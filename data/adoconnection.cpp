#include "adoconnection.h"

#include "backend.h"

namespace orvane {

TADOConnection::TADOConnection(QObject *parent) : QObject(parent) {}

TADOConnection::~TADOConnection() = default;

void TADOConnection::open()
{
    if (m_backend)
        return;
    const ConnectionSettings settings =
        m_settings ? *m_settings
                   : ConnectionSettings::load(m_configurationFile.isEmpty() ? ConnectionSettings::defaultFile()
                                                                           : m_configurationFile);
    m_backend = openBackend(settings);
}

void TADOConnection::close() { m_backend.reset(); }

} // namespace orvane
