#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace orvane::testing {

// A port on loopback that accepts connections (the system completes them) and never says a word,
// like a hung server, a firewall that swallows packets or a VPN gone.
class SilentListener
{
public:
    SilentListener() { m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace orvane::testing
