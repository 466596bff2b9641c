#include "adoconnection.h"

#include "backend.h"

namespace orvane {

TADOConnection::TADOConnection(QObject *parent) : QObject(parent) {}

TADOConnection::~TADOConnection() = default;

ConnectionSettings TADOConnection::settings() const
{
    if (!m_settings)
        m_settings = ConnectionSettings::load(m_configurationFile.isEmpty() ? ConnectionSettings::defaultFile()
                                                                             : m_configurationFile);
    return *m_settings;
}

void TADOConnection::open()
{
    if (!m_backend)
        m_backend = openBackend(settings());
}

void TADOConnection::close() { m_backend.reset(); }

} // namespace orvane
