// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

/// Watches for a lost server to come back without blocking the window:
/// every few seconds it opens a TCP connection to the server's address in
/// the background, and the first one that is accepted calls back once. A
/// real reconnect (an ODBC login) could wait for its whole time-out on the
/// GUI thread when the host is unreachable; a socket never does.
class LinkWatch
{
public:
    explicit LinkWatch(std::function<void()> serverBack, int intervalMs = 3000);

    /// Starts (or keeps) watching the server named as config.ini's ip=
    /// names it. Watching again right after a call back (the server took the
    /// connection but not yet the login) waits twice as long each time, up to
    /// half a minute. An address whose port cannot be known (a named instance
    /// found through the SQL Browser) is not watched: the next action tries
    /// again instead.
    void watch(const QString &serverAddress);
    /// Stops watching; the next watch starts at the first interval again.
    void stop();
    bool watching() const { return m_timer.isActive(); }

    /// Host and TCP port of an ip= text: "host", "host,port", "tcp:host,port";
    /// SQL Server's default port when none is given. Nothing for an
    /// instance name ("host\\instance") without a port.
    static std::optional<std::pair<QString, quint16>> endpoint(const QString &serverAddress);

private:
    void probe();

    std::function<void()> m_serverBack;
    QTimer m_timer;
    QTcpSocket m_socket;
    int m_interval = 0;
    int m_backs = 0;
    QString m_host;
    quint16 m_port = 0;
};
