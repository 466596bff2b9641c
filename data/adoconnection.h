#pragma once

#include "connectionsettings.h"
#include "errors.h"

#include <QObject>

#include <memory>
#include <utility>

namespace orvane {

class Backend;

// The program's one database session, shared by every table. Settings come from the configuration
// file unless given. A closed connection is opened again by the first table that needs it, and a
// session the server dropped is closed at once, so that the next operation opens a fresh one.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    void setSettings(const ConnectionSettings &settings) { m_settings = settings; }
    // The settings given, or else those of the configuration file, read once and kept. Throws
    // ConfigurationError (and reads the file again next time).
    ConnectionSettings settings() const;
    // Where the settings are read from when none were given; the default is the user's file.
    void setConfigurationFile(const QString &file)
    {
        m_configurationFile = file;
        m_settings.reset();
    }

    // One full connection attempt; throws ConfigurationError or ProviderError, and stays closed then.
    void open();
    void close();
    bool connected() const { return m_backend != nullptr; }

    // Runs one piece of work on the session, opening it first when it is closed. When the work fails
    // because the connection was lost, the session is closed before the error goes on.
    template <typename Work>
    decltype(auto) run(Work &&work)
    {
        open();
        try {
            return std::forward<Work>(work)(*m_backend);
        } catch (const ProviderError &e) {
            if (e.connectionLost())
                close();
            throw;
        }
    }

private:
    mutable std::optional<ConnectionSettings> m_settings;
    QString m_configurationFile;
    std::unique_ptr<Backend> m_backend;
};

} // namespace orvane
