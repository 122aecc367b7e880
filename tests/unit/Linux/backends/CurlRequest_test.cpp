// The one set-up of the engine's HTTP transfers: methods with and without a
// body, the header list, and curl's own defaults left out, as a server on
// 127.0.0.1 receives them.
#include "LocalHttpServer.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_CurlRequest.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The length matches the two bytes "ok", and closing the connection means each request gets a
// fresh one.
const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The upload data and how much of it curl has taken so far. The offset never passes the data's
// size, so the subtraction in Read cannot wrap.
struct Body
{
    std::string data;
    std::size_t offset = 0;
};

// curl calls this until it returns 0. For "a=1" with a large buffer the first call gives 3 bytes
// and a further one gives 0, the end of the body.
std::size_t Read(char* buffer, std::size_t size, std::size_t n, void* user)
{
    Body* body = static_cast<Body*>(user);
    const std::size_t count = std::min(size * n, body->data.size() - body->offset);
    std::memcpy(buffer, body->data.data() + body->offset, count);
    body->offset += count;
    return count;
}

// Claims the whole block as handled; any smaller count would make curl abort the transfer with a
// write error.
std::size_t Ignore(char*, std::size_t size, std::size_t n, void*)
{
    return size * n;
}

// The request the server received for one set-up.
std::string Send(Qel::CurlRequestSetup setup, const char* body)
{
    LocalHttpServer server(kReply);
    const std::string url = server.URL("/x");
    // A null body and an empty one hold the same data here, so hasBody below is what tells them
    // apart.
    Body data{body ? body : ""};
    setup.url = url.c_str();
    setup.hasBody = body != nullptr;
    setup.bodySize = static_cast<std::int64_t>(data.data.size());
    setup.read = &Read;
    setup.write = &Ignore;
    setup.user = &data;
    // CurlNewRequest fills this list and the caller owns it. curl does not copy header lists, so
    // it is freed only after the transfer and the handle are done.
    curl_slist* headers = nullptr;
    CURL* easy = Qel::CurlNewRequest(setup, headers);
    EXPECT_NE(nullptr, easy);
    if (easy)
    {
        EXPECT_EQ(CURLE_OK, curl_easy_perform(easy));
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
    return server.Request();
}

} // namespace

TEST(CurlRequest, MethodsBodiesAndHeadersGoOutAsAsked)
{
    const Qel::CurlHeaders custom{{"X-A", "b"}, {"X-Empty", ""}};
    const Qel::CurlHeaders typed{{"content-type", "text/plain"}};
    struct Case
    {
        const char* method;
        const char* body;
        const Qel::CurlHeaders* headers;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Each row lists texts the raw request must and must not contain. The search is
    // case-sensitive, and the leading line breaks tie a header to the start of its line. An empty
    // value such as X-Empty must still go out as a header.
    const Case cases[] = {
        {"GET",
         nullptr,
         &custom,
         {"GET /x ", "\r\nX-A: b\r\n", "\r\nX-Empty:\r\n"},
         {"Content-Type", "Expect", "Content-Length"}},
        // POST without a body says it has none.
        {"POST",
         nullptr,
         nullptr,
         {"POST /x ", "\r\nContent-Length: 0\r\n"},
         {"Content-Type", "Expect"}},
        // A body goes whole, with no Expect: 100-continue round trip.
        {"POST",
         "a=1",
         &typed,
         {"\r\ncontent-type: text/plain\r\n", "Content-Length: 3", "\r\n\r\na=1"},
         {"Expect"}},
        {"PUT",
         "put",
         nullptr,
         {"PUT /x ", "Content-Length: 3", "\r\n\r\nput"},
         {"Content-Type", "Expect"}},
        {"PURGE", nullptr, nullptr, {"PURGE /x "}, {"Content-Length"}},
        {"HEAD", nullptr, nullptr, {"HEAD /x "}, {"Content-Type"}},
    };
    for (const Case& c : cases)
    {
        Qel::CurlRequestSetup setup;
        setup.method = c.method;
        setup.headers = c.headers;
        setup.header = &Ignore;
        const std::string request = Send(setup, c.body);
        for (const char* text : c.present)
        {
            EXPECT_NE(std::string::npos, request.find(text)) << c.method << ": " << text << "\n"
                                                             << request;
        }
        for (const char* text : c.absent)
        {
            EXPECT_EQ(std::string::npos, request.find(text)) << c.method << ": " << text << "\n"
                                                             << request;
        }
    }
}

TEST(CurlRequest, HeaderListDropsCurlsOwnDefaults)
{
    auto lines = [](const Qel::CurlHeaders& headers)
    {
        std::vector<std::string> out;
        // The strings are copied out before the list is freed, so the result does not point into
        // it.
        curl_slist* list = Qel::CurlHeaderList(headers);
        for (curl_slist* l = list; l; l = l->next)
        {
            out.emplace_back(l->data);
        }
        curl_slist_free_all(list);
        return out;
    };
    // In curl's header syntax "Name:" with no value removes a default header, while "Name;" sends
    // one with an empty value. That is why X with an empty value becomes "X;".
    EXPECT_EQ((std::vector<std::string>{"Content-Type:", "Expect:"}), lines({}));
    // The caller's own content type suppresses the removing entry even in capitals, so names are
    // matched without regard to case.
    EXPECT_EQ((std::vector<std::string>{"CONTENT-TYPE: a/b", "X;", "Expect:"}),
              lines({{"CONTENT-TYPE", "a/b"}, {"X", ""}}));
}

namespace
{

// Counts how often the pump reports an end. The code starts at -1, which no curl result uses, so a
// value of CURLE_OK can only come from a real report.
struct CountingOwner : Qel::CurlTransfer
{
    int finished = 0;
    int code = -1;
    void Deliver() override {}
    void Finished(int result, const char*) override
    {
        ++finished;
        code = result;
    }
};

// The URL's text need only last for this call, as curl copies string options. The caller has to
// clean up the handle first and then free the header list.
CURL* NewGet(const std::string& url, curl_slist*& headers)
{
    Qel::CurlRequestSetup setup;
    setup.url = url.c_str();
    setup.write = &Ignore;
    return Qel::CurlNewRequest(setup, headers);
}

} // namespace

// The end of a game: transfers connected and queued alike stop in one step,
// no owner hears of it, their handles stay theirs (a later Remove does
// nothing), and the pump carries new transfers afterwards.
TEST(CurlPump, DropAllEndsEveryTransferSilently)
{
    // With no reply ever sent, no transfer can complete by itself, so a finished count above 0
    // could only come from DropAll or what follows it.
    LocalHttpServer silent; // never accepts
    const std::string url = silent.URL("/wait");
    Qel::CurlPump pump;
    // The vector gets its full size at once because the pump keeps the address of each element;
    // growing it later would move them.
    std::vector<CountingOwner> owners(300); // above the connection limit: some wait in curl's queue
    std::vector<std::pair<CURL*, curl_slist*>> handles;
    for (CountingOwner& owner : owners)
    {
        curl_slist* headers = nullptr;
        CURL* easy = NewGet(url, headers);
        ASSERT_NE(nullptr, easy);
        ASSERT_TRUE(pump.Add(easy, &owner));
        handles.emplace_back(easy, headers);
    }
    // A few rounds let some transfers start connecting, so that DropAll meets both started and
    // queued ones.
    for (int i = 0; i < 3; ++i)
    {
        pump.Pump();
    }
    pump.DropAll();
    EXPECT_FALSE(pump.HasTransfers());
    for (auto& h : handles)
    {
        pump.Remove(h.first);
        curl_easy_cleanup(h.first);
        curl_slist_free_all(h.second);
    }
    // One more round would deliver any end still pending inside the pump before the owners are
    // checked.
    pump.Pump();
    for (const CountingOwner& owner : owners)
    {
        EXPECT_EQ(0, owner.finished);
    }

    LocalHttpServer server(kReply);
    curl_slist* headers = nullptr;
    CURL* easy = NewGet(server.URL("/after"), headers);
    CountingOwner after;
    ASSERT_TRUE(pump.Add(easy, &after));
    // Wait blocks for at most 100 ms and Pump then moves the transfers on; the loop ends once the
    // owner has been told and the pump is empty.
    while (pump.HasTransfers())
    {
        pump.Wait(100);
        pump.Pump();
    }
    EXPECT_EQ(1, after.finished);
    EXPECT_EQ(CURLE_OK, after.code);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}
