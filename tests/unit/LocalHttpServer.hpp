/*
 * Gives a test a throwaway HTTP endpoint inside its own process. The constructor binds and listens
 * on the calling thread, and a non-empty reply also starts a thread that handles a single
 * connection. That thread alone writes the recorded request, so a test reads it through Request(),
 * which joins the thread first.
 */
#pragma once

// A listening socket on 127.0.0.1 for tests of HTTP clients. With a reply it
// answers one request (recording it whole, its body read by its
// Content-Length); without one it never accepts, so requests wait for ever.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>

class LocalHttpServer
{
public:
    explicit LocalHttpServer(std::string reply = "") : fReply(std::move(reply))
    {
        fFd = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the kernel picks a free one; getsockname below reads it back for
        // URL().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &n);
        fPort = ntohs(a.sin_port);
        listen(fFd, 4);
        if (!fReply.empty())
        {
            fThread = std::thread([this] { Serve(); });
        }
    }
    ~LocalHttpServer()
    {
        // On Linux this makes a blocked accept fail, so Serve returns and the join below ends even
        // if no client ever connected.
        shutdown(fFd, SHUT_RDWR);
        close(fFd);
        if (fThread.joinable())
        {
            fThread.join();
        }
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string URL(const char* path) const
    {
        return "http://127.0.0.1:" + std::to_string(fPort) + path;
    }
    // Waits until the request was answered; what arrived.
    const std::string& Request()
    {
        if (fThread.joinable())
        {
            fThread.join();
        }
        return fRequest;
    }
    std::string fRequest;

private:
    static std::size_t ContentLength(const std::string& head)
    {
        // Starts at the first line break, which skips the request line; header names match in any
        // case. The 17 below is 2 for the line break plus 15 for the name. Without such a header
        // the body counts as empty.
        for (std::size_t at = head.find("\r\n"); at != std::string::npos;
             at = head.find("\r\n", at + 2))
        {
            if (strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0)
            {
                return std::strtoul(head.c_str() + at + 17, nullptr, 10);
            }
        }
        return 0;
    }

    void Serve()
    {
        const int c = accept(fFd, nullptr, nullptr);
        if (c < 0)
        {
            return;
        }
        char buffer[4096];
        std::size_t end = std::string::npos;
        // The head, then the body its length announces.
        while (end == std::string::npos ||
               fRequest.size() < end + 4 + ContentLength(fRequest.substr(0, end)))
        {
            // A head of 100 bytes announcing 20 is complete at 100 + 4 + 20 = 124 bytes, the 4
            // being the blank line's. A closed or failed connection ends the loop early.
            const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
            if (n <= 0)
            {
                break;
            }
            fRequest.append(buffer, static_cast<std::size_t>(n));
            end = fRequest.find("\r\n\r\n");
        }
        // Without MSG_NOSIGNAL a client that has already hung up would raise SIGPIPE and end the
        // test process.
        send(c, fReply.data(), fReply.size(), MSG_NOSIGNAL);
        close(c);
    }
    int fFd;
    int fPort = 0;
    std::string fReply;
    std::thread fThread;
};
