/*
 * Runs the HTTP server on the loopback address and checks how it stops and how it answers. Both
 * tests keep one order: add the routes, bind to port 0 so that the system picks a free port, serve
 * on a separate thread, then stop and join it.
 */
#include "platform/server/http_client.h"
#include "platform/server/http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A server stopped at any moment around the start of its serving thread (before it runs, as it
// starts its loop, while it serves) stops: the library's own stop is lost before its loop runs.
TEST(HttpServer, StopsWhenStoppedAsItStartsServing)
{
    for (int round = 0; round < 40; ++round) {
        platform::HttpServer server;
        server.Route("GET", "/ping", [](const platform::HttpRequest&) {
            platform::HttpResponse response;
            response.body = "{}";
            return response;
        });
        std::string error;
        ASSERT_TRUE(server.Bind("127.0.0.1", 0, error)) << error;
        std::thread serving([&] { server.Serve(); });
        // Even rounds stop at once; odd ones wait from 50 microseconds in round 1 to 1950 in round
        // 39, so the stop lands at different points of the start. A lost stop would leave the join
        // hanging.
        if (round % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
        server.Stop();
        serving.join();
    }
}

TEST(HttpServer, AnswersRoutesWithTheirPartsAndRefusesAnOversizedBody)
{
    platform::HttpServer server;
    server.SetBodyLimit(100);
    server.Route("POST", "/echo/([a-z]+)", [](const platform::HttpRequest& request) {
        platform::HttpResponse response;
        response.status = 201;
        response.body = request.pathParts.at(0) + ":" + request.Header("x-name") + ":" +
                        request.Query("q") + ":" + request.body;
        return response;
    });
    std::string error;
    ASSERT_TRUE(server.Bind("127.0.0.1", 0, error)) << error;
    std::thread serving([&] { server.Serve(); });
    platform::HttpClient client("127.0.0.1", server.Port(), 5.0);
    const platform::HttpReply reply = client.Post("/echo/abc?q=1", "body", {{"X-Name", "Ana"}});
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, "abc:Ana:1:body");
    // 200 bytes against a limit of 100.
    EXPECT_EQ(client.Post("/echo/abc", std::string(200, 'x')).status, 413);
    platform::HttpClient again("127.0.0.1", server.Port(), 5.0);
    // Capitals do not match the route's [a-z]+, so no route answers.
    const platform::HttpReply missing = again.Post("/echo/ABC", "x");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("error"), std::string::npos);
    server.Stop();
    serving.join();
}

}
