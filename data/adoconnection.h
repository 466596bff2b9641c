#pragma once

#include "connectionsettings.h"

#include <QObject>

#include <memory>

namespace orvane {

class Backend;

// The program's one database session, shared by every table. Settings come from the configuration
// file unless given; a closed connection is opened again by the first table that needs it.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    void setSettings(const ConnectionSettings &settings) { m_settings = settings; }
    // Where the settings are read from when none were given; the default is the user's file.
    void setConfigurationFile(const QString &file) { m_configurationFile = file; }

    // One full connection attempt; throws ConfigurationError or ProviderError, and stays closed then.
    void open();
    void close();
    bool connected() const { return m_backend != nullptr; }

    // Valid while connected.
    Backend &backend() const;

private:
    std::optional<ConnectionSettings> m_settings;
    QString m_configurationFile;
    std::unique_ptr<Backend> m_backend;
};

} // namespace orvane
