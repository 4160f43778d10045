// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkWatch.h"

#include <algorithm>

LinkWatch::LinkWatch(std::function<void()> serverBack, int intervalMs)
    : m_serverBack(std::move(serverBack))
    , m_interval(intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { probe(); });
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_timer, [this] {
        m_socket.abort();
        m_timer.stop();
        ++m_backs;
        // Called from the event loop, never from inside the socket's own
        // signal, so the handler may open connections of its own.
        QTimer::singleShot(0, &m_timer, [this] {
            if (m_serverBack)
                m_serverBack();
        });
    });
}

std::optional<std::pair<QString, quint16>> LinkWatch::endpoint(const QString &serverAddress)
{
    QString address = serverAddress.trimmed();
    if (address.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        address = address.mid(4);
    QString host = address.section(QLatin1Char(','), 0, 0).trimmed();
    const QString portText = address.section(QLatin1Char(','), 1).trimmed();
    quint16 port = 1433;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return std::nullopt;
        port = quint16(value);
    } else if (host.contains(QLatin1Char('\\'))) {
        return std::nullopt;
    }
    // An instance name beside an explicit port plays no part in the route.
    host = host.section(QLatin1Char('\\'), 0, 0).trimmed();
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("127.0.0.1");
    if (host.isEmpty())
        return std::nullopt;
    return std::make_pair(host, port);
}

void LinkWatch::watch(const QString &serverAddress)
{
    const auto where = endpoint(serverAddress);
    if (!where) {
        stop();
        return;
    }
    m_host = where->first;
    m_port = where->second;
    if (!m_timer.isActive()) {
        m_timer.setInterval(std::min(m_interval << std::min(m_backs, 4), std::max(m_interval, 30000)));
        m_timer.start();
    }
}

void LinkWatch::stop()
{
    m_backs = 0;
    m_timer.stop();
    m_socket.abort();
}

void LinkWatch::probe()
{
    // A try that has not finished by the next tick is given up: a host that
    // drops packets would otherwise hold the socket for the system's time-out.
    m_socket.abort();
    m_socket.connectToHost(m_host, m_port);
}
