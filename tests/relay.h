#pragma once

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace orvane::testing {

// A port on loopback that stands for a database server which goes away and comes back: up, it passes
// every connection on to the real server's port; silent, it takes connections and never answers (a
// hung server, a VPN gone); down, it refuses them. Going silent or down drops the connections it was
// passing on, as a network cut or a server restart does. It runs on a thread of its own, so that it
// goes on passing bytes while the user's thread waits for the server.
class Relay
{
public:
    enum class Mode { Up, Silent, Down };

    explicit Relay(quint16 target, Mode mode = Mode::Up) : m_target(target)
    {
        m_worker.moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_server = new QTcpServer(&m_worker);
            QObject::connect(m_server, &QTcpServer::newConnection, &m_worker, [this] { accept(); });
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
        });
        setMode(mode);
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay()
    {
        run([this] {
            drop();
            delete m_server;
        });
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    // A settings file's text with its Port this relay's, so that a program reaches the server through it.
    QString settings(const QString &iniFile) const
    {
        QFile ini(iniFile);
        if (!ini.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(ini.readAll())
            .replace(QRegularExpression(QStringLiteral("\nPort=\\d+\n")), QStringLiteral("\nPort=%1\n").arg(m_port));
    }

    void setMode(Mode mode)
    {
        run([this, mode] {
            if (mode != Mode::Up)
                drop();
            m_mode = mode;
            if (mode == Mode::Down)
                m_server->close();
            else if (!m_server->isListening())
                m_server->listen(QHostAddress::LocalHost, m_port);
        });
    }

private:
    template <typename Work>
    void run(Work work)
    {
        QMetaObject::invokeMethod(&m_worker, work, Qt::BlockingQueuedConnection);
    }

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            m_sockets << client;
            if (m_mode != Mode::Up)
                continue;
            auto *server = new QTcpSocket(&m_worker);
            m_sockets << server;
            // The client speaks first; what it says before the server's side is connected waits.
            auto pass = [](QTcpSocket *from, QTcpSocket *to) {
                if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            };
            QObject::connect(client, &QTcpSocket::readyRead, server, [=] { pass(client, server); });
            QObject::connect(server, &QTcpSocket::connected, client, [=] { pass(client, server); });
            QObject::connect(server, &QTcpSocket::readyRead, client, [=] { pass(server, client); });
            QObject::connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
            QObject::connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            server->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    void drop()
    {
        for (QTcpSocket *socket : std::as_const(m_sockets))
            socket->abort();
        qDeleteAll(m_sockets);
        m_sockets.clear();
    }

    quint16 m_target;
    quint16 m_port = 0;
    Mode m_mode = Mode::Up;
    QThread m_thread;
    QObject m_worker; // lives on m_thread, with everything below
    QTcpServer *m_server = nullptr;
    QList<QTcpSocket *> m_sockets;
};

} // namespace orvane::testing
