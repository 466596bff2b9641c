#pragma once

#include <QString>

#include <exception>

namespace orvane {

// Every error the user can see is one of these: the message is the text the error box shows, so code
// between the throw and the box never re-words it. The UTF-8 copy exists only for what(), which
// standard handlers print.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An error raised by a table or the connection, or reported by the database driver.
class DatabaseError : public Error
{
public:
    using Error::Error;
};

// The driver's own complaint, with its SQLSTATE (five characters, empty for SQLite) and native code.
// connectionLost: the session broke (server restarted, network gone) and must not be used again.
class ProviderError : public DatabaseError
{
public:
    ProviderError(QString message, QString sqlState, qint64 nativeCode, bool connectionLost = false)
        : DatabaseError(std::move(message)), m_sqlState(std::move(sqlState)), m_nativeCode(nativeCode),
          m_connectionLost(connectionLost)
    {
    }
    const QString &sqlState() const noexcept { return m_sqlState; }
    qint64 nativeCode() const noexcept { return m_nativeCode; }
    bool connectionLost() const noexcept { return m_connectionLost; }

private:
    QString m_sqlState;
    qint64 m_nativeCode;
    bool m_connectionLost;
};

// A field value that cannot become the kind asked for ("Could not convert variant of type ...").
class ConversionError : public Error
{
public:
    using Error::Error;
};

// The configuration is missing a key or is unsafe to use.
class ConfigurationError : public Error
{
public:
    using Error::Error;
};

// Trailing blanks, line breaks and full stops go: the error box adds its own full stop.
QString trimProviderMessage(QString text);

} // namespace orvane
