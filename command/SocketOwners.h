#pragma once
// The dialogs that own the program's asynchronous sockets, as the socket
// classes see them: each socket class forwards its notifications to the
// methods of one of these small interfaces.  The main dialog owns the
// command socket and the two stream sockets of the manufacturing log step;
// the monitor dialog owns the log listener and the data connection.

// Owner of the datagram command socket (CMUDPSock).
class UdpCommandOwner {
public:
    virtual ~UdpCommandOwner() = default;
    virtual void OnUDPReceive() = 0;
    virtual void OnUDPSend() = 0;
    virtual void OnUDPClose() = 0;
};

// Owner of the stream socket that listens for the device's log connection
// during manufacturing (CGTcpSock).
class LogListenerOwner {
public:
    virtual ~LogListenerOwner() = default;
    virtual void OnLReceive() = 0;
    virtual void OnLSend() = 0;
    virtual void OnLAccept() = 0;
    virtual void OnLConnect() = 0;
    virtual void CloseLogListener() = 0;
};

// Owner of the connection accepted from that listener (CMTcpSock).
class LogConnectionOwner {
public:
    virtual ~LogConnectionOwner() = default;
    virtual void OnReceive() = 0;
    virtual void OnSend() = 0;
    virtual void OnAccept() = 0;
    virtual void OnConnect() = 0;
    virtual void CloseLogConnection() = 0;
};

// Owner of the monitor's log listener (CLTcpSock).
class MonitorListenerOwner {
public:
    virtual ~MonitorListenerOwner() = default;
    virtual void OnLReceive() = 0;
    virtual void OnLSend() = 0;
    virtual void OnLAccept() = 0;
    virtual void OnLConnect() = 0;
    virtual void OnLClose() = 0;
};

// Owner of the monitor's data connection (CTcpSock), accepted from the log
// listener or connected out for a firmware load.
class MonitorDataOwner {
public:
    virtual ~MonitorDataOwner() = default;
    virtual void OnReceive() = 0;
    virtual void OnSend() = 0;
    virtual void OnAccept() = 0;
    virtual void OnConnect() = 0;
    virtual void CloseDataConnection() = 0;
};
