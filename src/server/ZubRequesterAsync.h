#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/CInetHttpThread.h"

/// One HTTP request on a worker thread with its own connect, send, receive and wait time-outs,
/// and with the answer's headers beyond the status at hand. The caller starts the request,
/// waits for it and reads the results; a requester serves one request only. Its own request is
/// a POST of "MfcISAPICommand=<function>&<params>\r\n" to the URL's object path.
class ZubRequesterAsync {
public:
    /// Time-outs in seconds. The URL may be http or https; port 443 always means TLS, and TLS is
    /// always verified in full. Any other URL leaves host and object path empty and the port 0.
    ZubRequesterAsync(const std::string& url, int waitTimeout, int connectTimeout, int sendTimeout,
                      int receiveTimeout);
    virtual ~ZubRequesterAsync();
    ZubRequesterAsync(const ZubRequesterAsync&) = delete;
    ZubRequesterAsync& operator=(const ZubRequesterAsync&) = delete;

    /// Starts the POST and returns at once. A second request throws ZubReadException (3091),
    /// also after the first has ended.
    virtual void request(const std::string& function, const std::string& params);
    /// The header text sent with the request.
    virtual std::string getHeaders() const;
    virtual std::size_t getHeadersLength() const { return getHeaders().size(); }

    /// Waits until the worker has ended; nothing to wait for before a request.
    void wait();

    /// The worker's error record; null before a request.
    const CInetHttpThread::ErrorInfo* getError() const;
    /// True when a request ran and its status was not 204.
    bool hasContent() const;
    bool hasWarning() const;
    bool hasMoreResults() const;
    int getAdditionalResultCount() const;
    std::string getWarning() const;
    std::string getLocation() const;
    bool hasLocation() const { return !getLocation().empty(); }
    /// The worker with the status and body; null before a request.
    const CInetHttpThread* getWorker() const { return m_worker.get(); }

    /// Extra trusted certificates (PEM file) of the site's own authority; empty: none.
    void setCaFile(const std::string& path) { m_caFile = path; }
    const std::string& getCaFile() const { return m_caFile; }
    /// Whether the request takes its connection from the process-wide pool (see
    /// platform::net::HttpRequestOptions::shareConnections).
    void setShareConnections(bool share) { m_shareConnections = share; }
    bool sharesConnections() const { return m_shareConnections; }

    const std::string& getUrl() const { return m_url; }
    const std::string& getHost() const { return m_host; }
    const std::string& getObjectPath() const { return m_object; }
    std::uint16_t getPort() const { return m_port; }
    bool isSecure() const { return m_secure; }
    int getWaitTimeout() const { return m_waitTimeout; }
    int getConnectTimeout() const { return m_connectTimeout; }
    int getSendTimeout() const { return m_sendTimeout; }
    int getReceiveTimeout() const { return m_receiveTimeout; }
    const std::string& getFunction() const { return m_function; }
    const std::string& getParams() const { return m_params; }

protected:
    /// Splits the URL into host, port and object path (see the constructor); false when it is
    /// not usable, with the parts emptied.
    bool parseUrl(const std::string& url);
    /// Throws ZubReadException (3091) once a request has been started.
    void refuseSecondRequest() const;
    /// Refuses a second request, makes the worker and runs proc on a new thread.
    void start(const std::string& function, const std::string& params,
               std::function<void(CInetHttpThread&)> proc);
    /// As start, but runs proc on the calling thread and returns when it has ended: a caller
    /// that would wait at once saves a thread's start and join per request.
    void runHere(const std::string& function, const std::string& params,
                 const std::function<void(CInetHttpThread&)>& proc);

    std::string m_acceptHeader;

private:
    CInetHttpThread& makeWorker(const std::string& function, const std::string& params);

    int m_waitTimeout;
    int m_connectTimeout;
    int m_sendTimeout;
    int m_receiveTimeout;
    std::uint16_t m_port = 0;
    bool m_secure = false;
    bool m_shareConnections = false;
    std::string m_caFile;
    std::string m_function;
    std::string m_params;
    std::string m_url;
    std::string m_host;
    std::string m_object;
    std::unique_ptr<CInetHttpThread> m_worker;
    std::thread m_thread;
};
