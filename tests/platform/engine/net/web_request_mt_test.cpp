/*
 * Runs WebRequest against local HTTP and HTTPS servers and checks the result, body, error text and
 * log that each transfer leaves behind. A test registers its routes, starts the server, sets up
 * the request, sends it, and then drains the main thread's queue until the request reports that it
 * is done. Completion arrives only through those drains, so the helpers come in two kinds: one
 * that drains while it waits, and one that only sleeps and lets a test look at a request still
 * pending. Handlers run on the server's side, so what they share with a test is atomic or under a
 * mutex.
 */
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/net/web_request.h"
#include "testing/test_server.h"
#include "testing/world_fixture.h"

namespace engine {
// Readable failure messages for result comparisons.
void PrintTo(WebRequest::Result result, std::ostream* os) { *os << WebRequestResultName(result); }
}  // namespace engine

namespace {

using engine::LogType;
using engine::WebRequest;
using testing::HasSubstr;
using testing_support::TestServer;
using Result = WebRequest::Result;
using namespace std::chrono_literals;

// Runs frames (drains of the next-frame queue) until `done` holds or the limit passes, so a
// broken transfer fails the test instead of hanging it.
template <typename Pred>
bool PumpUntil(Pred done, std::chrono::milliseconds limit = 10s) {
    // The steady clock keeps the limit immune to changes of the system time. The predicate is
    // asked once more after the loop, so a condition met by the very last drain still counts as
    // success.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        engine::MainThread::Drain();
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Returns whether the request finished in time, not whether it succeeded; callers check the result
// separately.
bool Pump(const std::shared_ptr<WebRequest>& op, std::chrono::milliseconds limit = 10s) {
    return PumpUntil([&] { return op->isDone(); }, limit);
}

// Waits without running frames.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = 10s) {
    // Since nothing is drained here, this suits conditions set on the server's side, such as a
    // handler's flag or a request count. Waiting here for a request to be done would use up the
    // whole limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Gives the result's name with the error text in parentheses, so a failed comparison also shows
// why the transfer ended as it did.
std::string Describe(const WebRequest& op) {
    return std::string(engine::WebRequestResultName(op.result())) + " (" + op.error() + ")";
}

class WebRequestTest : public testing_support::LogFixture {
protected:
    // The main test server: a plain body with a header, and a few statuses.
    void StartHttp() {
        // An ASSERT in a helper returns from the helper alone, so wrapping the call in
        // ASSERT_NO_FATAL_FAILURE is what stops the test as well when the server does not start.
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Brumo-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        // The target is a bare path, so following it stays on this server and ends at the
        // greeting.
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        server_.Get("/empty",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        ASSERT_TRUE(server_.Start()) << server_.error();
    }

    // Not started by SetUp: each test that needs it adds its routes first and then calls Start.
    TestServer server_;
};

TEST_F(WebRequestTest, GetReturnsBodyStatusAndHeaders) {
    ASSERT_NO_FATAL_FAILURE(StartHttp());
    auto op = WebRequest::Get(server_.Url("/hello"))->Send();
    ASSERT_TRUE(Pump(op));

    EXPECT_EQ(op->result(), Result::Success) << Describe(*op);
    EXPECT_EQ(op->responseCode(), 200);
    EXPECT_EQ(op->text(), "hello world");
    EXPECT_EQ(op->error(), "");
    EXPECT_EQ(op->GetResponseHeader("X-Brumo-Test"), "yes");
    // Header names compare without regard to case, so this odd spelling must find the same value.
    EXPECT_EQ(op->GetResponseHeader("x-brumo-TEST"), "yes");
    EXPECT_THAT(op->GetResponseHeader("content-type"), HasSubstr("text/plain"));
    EXPECT_EQ(op->GetResponseHeader("X-Absent"), "");
    // "hello world" is 11 bytes; with the whole body received, both progress values stand at
    // exactly 1.
    EXPECT_EQ(op->downloadedBytes(), 11u);
    EXPECT_FLOAT_EQ(op->downloadProgress(), 1.0f);
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(op->url(), server_.Url("/hello"));
    EXPECT_EQ(log_->Count(LogType::Warning, ""), 0u);
}

TEST_F(WebRequestTest, StatusesMapToResults) {
    ASSERT_NO_FATAL_FAILURE(StartHttp());
    // A null body means the text is not compared; the 404 page is not one these routes define.
    struct Case {
        const char* path;
        Result result;
        long code;
        const char* body;
    };
    const Case cases[] = {
        {"/missing", Result::ProtocolError, 404, nullptr},
        {"/fail", Result::ProtocolError, 500, "oops"},  // error pages stay readable
        {"/moved", Result::Success, 200, "hello world"},
        {"/empty", Result::Success, 204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts from an empty log, so a warning from an earlier status cannot satisfy
        // the check below.
        log_->Clear();
        auto op = WebRequest::Get(server_.Url(c.path))->Send();
        ASSERT_TRUE(Pump(op));
        EXPECT_EQ(op->result(), c.result) << Describe(*op);
        EXPECT_EQ(op->responseCode(), c.code);
        if (c.body != nullptr) {
            EXPECT_EQ(op->text(), c.body);
        }
        // Only the final response's headers count, not the redirect's.
        EXPECT_EQ(op->GetResponseHeader("Location"), "");
        // An error status must be named in both the request's error and the log: for /fail, "500"
        // has to appear in each.
        if (c.result == Result::ProtocolError) {
            EXPECT_THAT(op->error(), HasSubstr(std::to_string(c.code)));
            EXPECT_TRUE(log_->Contains(LogType::Warning, std::to_string(c.code)));
        }
    }
}

TEST_F(WebRequestTest, StalledServerTimesOut) {
    server_.Stall("/slow", 60s);
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto op = WebRequest::Get(server_.Url("/slow"));
    // Far below both the 60 s stall and the 10 s that Pump allows, so a request that is done by
    // then was ended by its own time-out.
    op->SetTimeout(0.25);
    op->Send();
    ASSERT_TRUE(Pump(op)) << "the time-out did not end the transfer";

    EXPECT_EQ(op->result(), Result::ConnectionError);
    EXPECT_THAT(op->error(), HasSubstr("timed out"));
    EXPECT_EQ(op->text(), "");
    EXPECT_TRUE(log_->Contains(LogType::Warning, "timed out"));
}

TEST_F(WebRequestTest, BodyOverTheLimitIsRefused) {
    constexpr std::size_t kLimit = 1024;
    // 1 << 20 is 1048576 bytes, 1024 times the limit. The early-stop check allows fewer than half
    // of that, 524288, which leaves room for data already on its way when the refusal happens.
    constexpr std::size_t kLarge = 1 << 20;
    server_.ServeBytes("/announced", 4096);
    server_.ServeChunked("/streamed", kLarge);
    server_.ServeBytes("/exact", kLimit);
    // The values alone come to 1000 * 100 = 100000 bytes, while the body is 5 bytes and well under
    // the limit, so only the headers can cause this refusal.
    server_.Get("/huge-headers", [](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 1000; ++i)
            res.set_header("X-Filler-" + std::to_string(i), std::string(100, 'h'));
        res.set_content("small", "text/plain");
    });
    ASSERT_TRUE(server_.Start()) << server_.error();
    struct Case {
        const char* path;
        Result result;
    };
    const Case cases[] = {
        {"/announced", Result::DataProcessingError},     // refused by its Content-Length
        {"/streamed", Result::DataProcessingError},      // no length: refused as it streams
        {"/exact", Result::Success},                     // the limit itself is allowed
        {"/huge-headers", Result::DataProcessingError},  // headers have a cap of their own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto op = WebRequest::Get(server_.Url(c.path));
        // Set before Send(), as settings belong to the request's preparation. 1024 bytes refuses
        // the announced 4096 but lets the exact 1024 through.
        op->SetMaxBodySize(kLimit);
        op->Send();
        ASSERT_TRUE(Pump(op));
        EXPECT_EQ(op->result(), c.result) << Describe(*op);
        if (c.result == Result::Success) {
            EXPECT_EQ(op->text().size(), kLimit);
        } else {
            // A refused body leaves no partial text behind, so a caller cannot mistake a fragment
            // for an answer.
            EXPECT_EQ(op->text(), "");
            EXPECT_THAT(op->error(), HasSubstr("larger than"));
            // Stopped early, not after downloading everything.
            EXPECT_LT(op->downloadedBytes(), kLarge / 2);
        }
    }
}

TEST_F(WebRequestTest, ServerClosingMidBodyIsAnError) {
    // The body is announced as 10000 bytes but the connection closes after 4000. The missing 6000
    // must turn into an error, and the part that did arrive must not show up as text.
    server_.CloseMidBody("/cut", 10000, 4000);
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto op = WebRequest::Get(server_.Url("/cut"))->Send();
    ASSERT_TRUE(Pump(op));

    EXPECT_EQ(op->result(), Result::DataProcessingError) << Describe(*op);
    EXPECT_THAT(op->error(), HasSubstr("incomplete"));
    EXPECT_EQ(op->text(), "");
}

TEST_F(WebRequestTest, PostSendsBodyAndHeaders) {
    // Holds what the server saw, since only that side can prove which headers really went over the
    // wire.
    struct Received {
        std::string body, content_type, custom;
        std::size_t custom_count = 0;
        bool injected = false;
    };
    // Guards the list, which the handler fills and the test reads.
    std::mutex mutex;
    std::vector<Received> received;
    server_.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The count tells a replaced header from a repeated one: had both X-Custom values been
        // sent, it would be 2, which the value alone might not reveal.
        received.push_back({req.body, req.get_header_value("Content-Type"),
                            req.get_header_value("X-Custom"),
                            req.get_header_value_count("X-Custom"), req.has_header("Injected")});
        res.status = 201;
        res.set_content("stored", "text/plain");
    });
    ASSERT_TRUE(server_.Start()) << server_.error();

    auto json = WebRequest::Post(server_.Url("/echo"), R"({"score":7})", "application/json");
    json->SetRequestHeader("X-Custom", "first");
    json->SetRequestHeader("x-custom", "second");  // replaces, case-insensitively
    // A space is not allowed in a header name. This call and the next are each rejected at once,
    // so two errors are in the log before anything is sent.
    json->SetRequestHeader("Bad Name", "x");
    // A line break inside the value would end this header and begin a second one named Injected;
    // the handler looks for exactly that name.
    json->SetRequestHeader("X-Evil", "a\r\nInjected: 1");
    EXPECT_EQ(log_->Count(LogType::Error, "invalid request header"), 2u);
    json->Send();
    ASSERT_TRUE(Pump(json));
    EXPECT_EQ(json->result(), Result::Success) << Describe(*json);
    EXPECT_EQ(json->responseCode(), 201);
    EXPECT_EQ(json->text(), "stored");

    // Sent only after the first post has completed, which fixes the order: received[0] is the JSON
    // post and received[1] the form.
    auto form = WebRequest::Post(server_.Url("/echo"), "a=1&b=2", "")->Send();
    ASSERT_TRUE(Pump(form));
    EXPECT_EQ(form->result(), Result::Success) << Describe(*form);

    std::lock_guard lock(mutex);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].body, R"({"score":7})");
    EXPECT_EQ(received[0].content_type, "application/json");
    EXPECT_EQ(received[0].custom, "second");
    EXPECT_EQ(received[0].custom_count, 1u);
    EXPECT_FALSE(received[0].injected);
    EXPECT_EQ(received[1].body, "a=1&b=2");
    EXPECT_EQ(received[1].content_type, "application/x-www-form-urlencoded");
}

TEST_F(WebRequestTest, HttpsWithTrustedCertificateSucceeds) {
    // This server's certificate is accepted only because the request is given it as CA file; the
    // verification test further down shows the same setup failing without it.
    TestServer secure(TestServer::Mode::Https);
    secure.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    ASSERT_TRUE(secure.Start()) << secure.error();
    ASSERT_FALSE(secure.certPath().empty());

    // Checks the certificate against an IP address as well as a host name, two kinds of identity
    // that are matched differently.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto op = WebRequest::Get(secure.UrlFor(host, "/secret"));
        op->SetCaFile(secure.certPath());
        op->Send();
        ASSERT_TRUE(Pump(op));
        EXPECT_EQ(op->result(), Result::Success) << Describe(*op);
        EXPECT_EQ(op->text(), "secure");
    }
}

// A request that starts on https never leaves it: a redirect to plain http fails the request
// before anything is sent in the clear; redirects that stay on https are followed.
TEST_F(WebRequestTest, HttpsRequestNeverFollowsARedirectToHttp) {
    StartHttp();
    TestServer secure(TestServer::Mode::Https);
    // Taken once the plain server is running, so the redirect points at an address that would
    // really answer if it were followed.
    const std::string plain_target = server_.Url("/hello");
    secure.Get("/to-http", [plain_target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain_target);
    });
    secure.Get("/to-https", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/secret");
    });
    secure.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    ASSERT_TRUE(secure.Start()) << secure.error();

    // Comparing the plain server's count before and after proves that no request reached it, which
    // the client's error alone would not show.
    const int plain_before = server_.requestCount();
    auto refused = WebRequest::Get(secure.Url("/to-http"));
    refused->SetCaFile(secure.certPath());
    refused->Send();
    ASSERT_TRUE(Pump(refused));
    EXPECT_EQ(refused->result(), Result::ConnectionError) << Describe(*refused);
    EXPECT_THAT(refused->error(), HasSubstr("redirect from https to a non-https address"));
    EXPECT_THAT(refused->error(), HasSubstr(plain_target));
    EXPECT_EQ(refused->text(), "");
    EXPECT_EQ(server_.requestCount(), plain_before) << "the request went out in plain text";
    EXPECT_TRUE(log_->Contains(LogType::Warning, "non-https address"));

    // The counterpart: a redirect that keeps the scheme must still work, so the refusal cannot
    // simply be a ban on redirects.
    auto followed = WebRequest::Get(secure.Url("/to-https"));
    followed->SetCaFile(secure.certPath());
    followed->Send();
    ASSERT_TRUE(Pump(followed));
    EXPECT_EQ(followed->result(), Result::Success) << Describe(*followed);
    EXPECT_EQ(followed->text(), "secure");
}

TEST_F(WebRequestTest, HttpsVerificationCannotBeSkipped) {
    // Each case breaks one link of the verification: trust in the certificate, the host name it
    // covers, or the CA file itself.
    struct Case {
        const char* name;
        std::vector<std::string> cert_hosts;
        bool trust;
        const char* ca_file;  // instead of the server's certificate
    };
    const Case cases[] = {
        {"untrusted self-signed certificate", {"127.0.0.1", "localhost"}, false, nullptr},
        {"trusted certificate for another host", {"localhost"}, true, nullptr},
        {"missing CA file", {"127.0.0.1"}, true, "/nonexistent/brumo-ca.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, because the hosts in the certificate are fixed at
        // construction; it also starts the request count from zero.
        TestServer secure(TestServer::Mode::Https, c.cert_hosts);
        secure.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        ASSERT_TRUE(secure.Start()) << secure.error();
        auto op = WebRequest::Get(secure.Url("/secret"));
        // The first case sets no CA file, the second uses the server's own certificate, and the
        // third names a path that does not exist. That last one must fail rather than fall back to
        // some other set of authorities.
        if (c.trust) op->SetCaFile(c.ca_file ? c.ca_file : secure.certPath());
        op->Send();
        ASSERT_TRUE(Pump(op));
        EXPECT_EQ(op->result(), Result::ConnectionError) << Describe(*op);
        // The three failures need not be worded alike, so either word is enough.
        EXPECT_THAT(op->error(), testing::AnyOf(HasSubstr("certificate"), HasSubstr("SSL")));
        EXPECT_EQ(op->text(), "");
        // Verification belongs to the TLS handshake, which comes before any HTTP, so a rejected
        // connection must not reach the server as a request.
        EXPECT_EQ(secure.requestCount(), 0) << "a request got through an unverified connection";
    }
}

TEST_F(WebRequestTest, CompletesOnlyDuringDrainOnTheMainThread) {
    std::atomic<bool> served{false};
    server_.Get("/hello", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
        // Set while the handler is still running, before the response goes out. Seeing the flag
        // therefore does not mean that the transfer has ended, which is why the test sleeps a
        // little afterwards.
        served = true;
    });
    ASSERT_TRUE(server_.Start()) << server_.error();

    int calls = 0;
    bool on_main_thread = false;
    auto op = WebRequest::Get(server_.Url("/hello"));
    op->OnCompleted([&](engine::AsyncOperation&) {
        ++calls;
        on_main_thread = engine::MainThread::IsMainThread();
    });
    op->Send();
    // Must not be Pump: a drain here could complete the request and spoil the checks for a pending
    // one.
    ASSERT_TRUE(WaitUntil([&] { return served.load(); }));
    // The transfer has ended or is about to; without a frame the request must stay pending.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(op->result(), Result::InProgress);
    EXPECT_EQ(op->text(), "");
    EXPECT_EQ(calls, 0);

    // The first drains of this test happen here, so the callback has to run now, exactly once, and
    // on the main thread.
    ASSERT_TRUE(Pump(op));
    EXPECT_EQ(op->result(), Result::Success) << Describe(*op);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(on_main_thread);
}

TEST_F(WebRequestTest, DroppedRequestStillCompletes) {
    ASSERT_NO_FATAL_FAILURE(StartHttp());
    bool completed = false;
    Result result = Result::InProgress;
    std::string text;
    {
        auto op = WebRequest::Get(server_.Url("/hello"));
        // The callback receives the request as its argument instead of capturing op, so the test
        // holds no handle once the block ends. The cast is valid because the operation that
        // completes is the WebRequest it was registered on.
        op->OnCompleted([&](engine::AsyncOperation& done) {
            auto& request = static_cast<WebRequest&>(done);
            completed = true;
            result = request.result();
            text = request.text();
        });
        op->Send();
    }
    // Waits on the flag because there is no handle left to ask; the request has to stay alive by
    // itself until the callback has run.
    ASSERT_TRUE(PumpUntil([&] { return completed; }));
    EXPECT_EQ(result, Result::Success);
    EXPECT_EQ(text, "hello world");
}

TEST_F(WebRequestTest, ProgressThenAbortMidBody) {
    // Announces 100000 bytes and stops after 25000 without closing, which gives a steady progress
    // of 25000 / 100000 = 0.25.
    server_.StallMidBody("/partial", 100000, 25000);
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto op = WebRequest::Get(server_.Url("/partial"))->Send();
    EXPECT_FLOAT_EQ(op->downloadProgress(), 0.0f);

    // An exact comparison is enough because the count stays at 25000 once the server stalls, so
    // polling cannot step over it.
    ASSERT_TRUE(PumpUntil([&] { return op->downloadedBytes() == 25000; }))
        << "progress never reached the main thread";
    EXPECT_NEAR(op->downloadProgress(), 0.25f, 1e-3);
    EXPECT_NEAR(op->progress(), 0.25f, 1e-3);
    EXPECT_FALSE(op->isDone());

    // Abort() only asks for the end; the request is done when a later drain delivers it, just as
    // with a normal completion.
    op->Abort();
    EXPECT_FALSE(op->isDone()) << "completion belongs to a later frame";
    // The server would go on stalling, so finishing within 5 s has to come from the abort.
    ASSERT_TRUE(Pump(op, 5s)) << "the abort did not stop the transfer";
    EXPECT_EQ(op->result(), Result::Aborted);
    EXPECT_THAT(op->error(), HasSubstr("aborted"));
    EXPECT_EQ(op->text(), "");
}

TEST_F(WebRequestTest, AbortBeforeSendAndMisuseAreHandled) {
    ASSERT_NO_FATAL_FAILURE(StartHttp());
    auto never = WebRequest::Get(server_.Url("/hello"));
    // Even a request that was never sent completes through a drain, with the result Aborted.
    never->Abort();
    ASSERT_TRUE(Pump(never));
    EXPECT_EQ(never->result(), Result::Aborted);
    // Sending after the abort is treated as a second send: it logs a warning and starts no
    // transfer, which the request count at the end confirms.
    never->Send();
    EXPECT_TRUE(log_->Contains(LogType::Warning, "Send() called twice"));

    auto op = WebRequest::Get(server_.Url("/hello"));
    // Each bad setting is logged when it is made, giving two time-out errors and one for the body
    // size. The request stays usable, as its later success shows.
    op->SetTimeout(-1);
    op->SetTimeout(std::numeric_limits<double>::quiet_NaN());
    op->SetMaxBodySize(0);
    EXPECT_EQ(log_->Count(LogType::Error, "invalid timeout"), 2u);
    EXPECT_EQ(log_->Count(LogType::Error, "maximum body size of 0"), 1u);
    op->Send();
    // Headers are settled by Send(), so a late one is dropped with a warning and does not disturb
    // the transfer.
    op->SetRequestHeader("X-Late", "1");
    EXPECT_TRUE(log_->Contains(LogType::Warning, "after Send() is ignored"));
    ASSERT_TRUE(Pump(op));
    EXPECT_EQ(op->result(), Result::Success) << Describe(*op);
    // Only the second request may reach the server; a count of 2 would mean the aborted one went
    // out too.
    EXPECT_EQ(server_.requestCount(), 1) << "an aborted request was sent";
}

TEST_F(WebRequestTest, BadUrlsFailWithAClearError) {
    // Covers text without a scheme, a missing host, schemes other than http and https, and a space
    // inside the host. The file address matters because a transfer library may well support it and
    // read from the local disk.
    const char* urls[] = {"",
                          "not a url",
                          "http://",
                          "ftp://127.0.0.1/file",
                          "file:///etc/passwd",
                          "http://exa mple.com/"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        log_->Clear();
        auto op = WebRequest::Get(url)->Send();
        // Even a URL that can be rejected at once fails on a later drain, so callers meet one way
        // of completing and never a request that is done as soon as Send() returns.
        EXPECT_FALSE(op->isDone());
        ASSERT_TRUE(Pump(op));
        EXPECT_EQ(op->result(), Result::ConnectionError);
        EXPECT_THAT(op->error(), testing::AnyOf(HasSubstr("URL"), HasSubstr("scheme")));
        // A bad URL is logged once as an error, unlike time-outs and HTTP error statuses, which
        // are logged as warnings.
        EXPECT_EQ(log_->Count(LogType::Error, "failed"), 1u);
        EXPECT_EQ(log_->Count(LogType::Warning, ""), 0u) << "logged twice";
    }
}

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
    std::string url;
    {
        // Started only to obtain an address that was in use a moment ago; when the block ends the
        // server is gone and nothing listens there.
        TestServer gone;
        ASSERT_TRUE(gone.Start()) << gone.error();
        url = gone.Url("/hello");
    }
    auto op = WebRequest::Get(url)->Send();
    ASSERT_TRUE(Pump(op));
    EXPECT_EQ(op->result(), Result::ConnectionError) << Describe(*op);
    // No response arrived, so there is no status to report and the code stays 0.
    EXPECT_EQ(op->responseCode(), 0);
    EXPECT_FALSE(op->error().empty());
}

TEST_F(WebRequestTest, ConcurrentRequestsEachGetTheirOwnBody) {
    // The number in the path comes back in the body, /n/7 giving "body-7", so an answer delivered
    // to the wrong request shows up as a mismatch.
    server_.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("body-" + req.matches[1].str(), "text/plain");
    });
    ASSERT_TRUE(server_.Start()) << server_.error();
    // All sixteen are sent before the first drain, so none can complete before the last one has
    // been sent.
    std::vector<std::shared_ptr<WebRequest>> ops;
    for (int i = 0; i < 16; ++i)
        ops.push_back(WebRequest::Get(server_.Url("/n/" + std::to_string(i)))->Send());
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& op : ops) {
            if (!op->isDone()) return false;
        }
        return true;
    }));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i]->result(), Result::Success) << Describe(*ops[i]);
        EXPECT_EQ(ops[i]->text(), "body-" + std::to_string(i));
    }
}

TEST_F(WebRequestTest, ResetAbortsTransfersAndTheWorkerRestarts) {
    server_.Stall("/slow", 60s);
    server_.ServeBytes("/small", 10);
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto held = WebRequest::Get(server_.Url("/slow"))->Send();
    WebRequest::Get(server_.Url("/slow"))->Send();  // dropped by its caller while in flight
    // Both requests must have reached the server before the reset, otherwise it would not be
    // tested on transfers in flight. Nothing is drained meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return server_.requestCount() == 2; }));

    engine::StaticReset::ResetAll();
    // The server would hold the answer for 60 s, so being done within 5 s shows that the reset
    // ended the transfer. The completion still needs drains after the reset.
    ASSERT_TRUE(Pump(held, 5s));
    EXPECT_EQ(held->result(), Result::Aborted);

    // Sending again without any other setup must work, so the reset may not leave the worker
    // stopped for good.
    auto again = WebRequest::Get(server_.Url("/small"))->Send();
    ASSERT_TRUE(Pump(again));
    EXPECT_EQ(again->result(), Result::Success) << Describe(*again);
    EXPECT_EQ(again->text(), std::string(10, 'x'));
}

}  // namespace
