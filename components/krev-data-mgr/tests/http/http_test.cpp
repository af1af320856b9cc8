/*
 * Drives the HTTP client end to end against servers on the loopback address and checks what each
 * side saw. The first tests use the free functions with an in-process server whose handler is a
 * lambda; the client tests start a scripted server, whose `/counts` page tells how many
 * connections it took and how many requests it holds stalled. Tests about what must not be sent
 * compare those counts, since a returned error alone cannot show that the server was left alone. A
 * reply with an error status is a value here, and only failed, capped or cancelled transfers are
 * errors.
 */
#include "krev_data_mgr/http.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace krev_data_mgr::http;

TEST(Http, GetPostAndTheBodyCap) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest& request) {
    if (request.target == "/big") return qh_test::HttpReply{200, std::string(2000, 'x')};
    if (request.target == "/missing") return qh_test::HttpReply{404, "no"};
    return qh_test::HttpReply{200, request.method + ":" + request.body};
  });
  HttpOptions options;
  // Lies between the short replies and the 2000 bytes of `/big`, so only that one request runs
  // into the cap.
  options.max_body = 1000;

  auto got = http_get(server.url("/a"), options);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "GET:");
  auto posted = http_post(server.url("/p"), "application/json", "{\"a\":1}", options);
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "POST:{\"a\":1}");
  // `back()` is the POST and `front()` the GET only while these two are the sole requests made;
  // the requests further down must stay after these checks.
  EXPECT_EQ(server.requests().back().headers.at("content-type"), "application/json");
  EXPECT_EQ(server.requests().front().headers.at("user-agent"), options.user_agent);

  EXPECT_EQ(http_get(server.url("/missing"), options)->status, 404);
  auto big = http_get(server.url("/big"), options);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, HttpError::Kind::TooLarge);
}

TEST(Http, MultipartCarriesFileAndFields) {
  qh_test::LocalHttpServer server([](const qh_test::HttpRequest&) { return qh_test::HttpReply{200, "ok"}; });
  auto done = http_post_multipart(
      server.url("/up"), {{"payload_json", "", "application/json", "{}"}, {"file", "v.mp4", "video/mp4", "VIDEO"}}, {});
  ASSERT_TRUE(done);
  const auto request = server.requests().at(0);
  EXPECT_TRUE(request.headers.at("content-type").starts_with("multipart/form-data"));
  // Looks for parts of the body and not for the whole, because the boundary text between the parts
  // is the client's choice.
  EXPECT_NE(request.body.find("filename=\"v.mp4\""), std::string::npos);
  EXPECT_NE(request.body.find("VIDEO"), std::string::npos);
}

TEST(Http, TransportErrorsNeverCarryTheAddress) {
  // Nothing listens on port 9 of the loopback address.
  auto failed = http_get("http://user:pw@127.0.0.1:9/api/webhooks/1/SECRET?token=abc", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text.find("SECRET"), std::string::npos);
  EXPECT_EQ(failed.error().text.find("pw"), std::string::npos);
}

TEST(Http, RedactUrls) {
  struct Case {
    const char* text;
    bool keep_path;
    const char* redacted;
  };
  // In the first case the user info, query and fragment go while port 8443 and the path stay.
  // Without `keep_path` the path shrinks to an ellipsis, and the closing parenthesis is not taken
  // as part of the address. The last case has two addresses in one text, each cut on its own.
  const Case cases[] = {
      {"GET https://u:p@h.example:8443/a/b?q=1#f failed", true, "GET https://h.example:8443/a/b failed"},
      {"see (https://discord.com/api/webhooks/1/tok)", false, "see (https://discord.com/…)"},
      {"HTTP://Host", true, "HTTP://Host"},
      {"no url here", true, "no url here"},
      {"http://x/?a http://y/p", true, "http://x/ http://y/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_urls(c.text, c.keep_path), c.redacted) << c.text;
}

namespace {

std::filesystem::path test_server_script() {
  return qh_test_paths::source_dir() / "components/krev-data-mgr/tests/http/http_test_server.py";
}

// Asking is itself a request: a client with no open connection adds one to the `connections` it
// reads. A failed request gives a null JSON value, on which `at` and `value` throw, so it cannot
// pass for a count of zero.
nlohmann::json counts(const Client& client, const qh_test::PythonServer& server) {
  auto got = client.get(server.url("/counts"));
  return got ? nlohmann::json::parse(got->body) : nlohmann::json{};
}

}  // namespace

TEST(HttpClient, HeadersBothWaysAndThePerRequestCap) {
  qh_test::PythonServer server(test_server_script());
  HttpOptions options;
  options.max_body = 1000;
  options.headers = {"Accept: text/plain", "X-Standing: kept"};
  const Client client(options);

  // Header names match without regard to case: the lower-case `accept` takes the place of the
  // standing `Accept`, while `X-Extra` is added beside `X-Standing`.
  auto got = client.get(server.url("/headers"), {.headers = {"accept: application/json", "X-Extra: 1"}});
  ASSERT_TRUE(got) << got.error().text;
  const auto sent = nlohmann::json::parse(got->body);
  EXPECT_EQ(sent.at("accept"), "application/json");  // the request's header replaced the standing one
  EXPECT_EQ(sent.at("x-standing"), "kept");
  EXPECT_EQ(sent.at("x-extra"), "1");
  EXPECT_EQ(sent.at("user-agent"), options.user_agent);
  // The lookup by name gives the first of several equal headers; the loop below shows that the
  // list itself keeps both, in order.
  EXPECT_EQ(got->header("x-multi"), "first");
  EXPECT_EQ(got->header("content-type"), "application/json");
  EXPECT_FALSE(got->header("x-none"));
  std::vector<std::string> multi;
  for (const auto& [name, value] : got->headers) {
    if (name == "x-multi") multi.push_back(value);
  }
  EXPECT_EQ(multi, (std::vector<std::string>{"first", "second"}));

  // One byte over the client's cap of 1000; the same address then passes with a cap of 2000 given
  // for that request alone.
  auto capped = client.get(server.url("/bytes/1001"));
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind, HttpError::Kind::TooLarge);
  auto raised = client.get(server.url("/bytes/1001"), {.max_body = 2000});
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->body.size(), 1001u);
}

TEST(HttpClient, StopTokenEndsAStalledTransfer) {
  qh_test::PythonServer server(test_server_script());
  HttpOptions options;
  // As long as the 20 s wait and the 10 s bound below together, so the client's own timeout does
  // not end the transfer in place of the stop.
  options.timeout = std::chrono::seconds(30);
  const auto client = std::make_shared<const Client>(options);

  std::stop_source stop;
  // Starts as an error because the type needs some value; the thread overwrites it, and it is read
  // only after the join.
  std::expected<HttpResponse, HttpError> result = std::unexpected(HttpError{});
  std::thread caller([&] { result = client->get(server.url("/stall"), {.stop = stop.get_token()}); });
  // Stop only once the server holds the request, so the transfer itself is what ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (counts(*client, server).value("stalled", 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Kept in a variable and asserted only after the join: a failing ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole process.
  const bool held = counts(*client, server).value("stalled", 0) == 1;
  const auto stopped_at = std::chrono::steady_clock::now();
  stop.request_stop();
  caller.join();
  ASSERT_TRUE(held);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpError::Kind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(10));

  // A token stopped beforehand must cancel too, even though `/headers` would answer at once.
  std::stop_source already;
  already.request_stop();
  auto none = client->get(server.url("/headers"), {.stop = already.get_token()});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, HttpError::Kind::Cancelled);
}

TEST(HttpClient, ThreadsShareOnePoolOfConnections) {
  qh_test::PythonServer server(test_server_script());
  const Client client({});
  constexpr int threads = 4;
  constexpr int each = 10;
  std::atomic<int> good = 0;
  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t) {
    // The workers only count successes; the one check is made on the test's own thread afterwards.
    workers.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        auto got = client.get(server.url("/bytes/1000"));
        if (got && got->status == 200 && got->body.size() == 1000) ++good;
      }
    });
  }
  // Destroying the jthreads joins them, so `good` is final, 4 * 10 = 40, before it is compared.
  workers.clear();
  EXPECT_EQ(good, threads * each);
  // Kept-alive connections are reused across requests and threads: at most one per thread plus the
  // counter's own request.
  EXPECT_LE(counts(client, server).at("connections").get<int>(), threads + 1);
}

TEST(HttpClient, ReportsTheBodyAsItArrives) {
  qh_test::PythonServer server(test_server_script());
  const Client client({});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
  auto got = client.get(server.url("/bytes/300000"),
                        {.max_body = 400000, .on_body = [&](std::uint64_t received, std::uint64_t total) {
                           pieces.emplace_back(received, total);
                         }});
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_GT(pieces.size(), 1u);
  // Strictly rising, so a report without new bytes would fail here; the last one must have
  // received equal to total.
  for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_GT(pieces[i].first, pieces[i - 1].first);
  EXPECT_EQ(pieces.back(), (std::pair<std::uint64_t, std::uint64_t>{300000, 300000}));

  // An error page is no progress.
  pieces.clear();
  auto missing = client.get(server.url("/missing"), {.on_body = [&](std::uint64_t received, std::uint64_t total) {
                              pieces.emplace_back(received, total);
                            }});
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->body.empty());
  EXPECT_TRUE(pieces.empty());
}

TEST(HttpClient, HttpsOnlyRefusesPlainHttpAndAStalledBodyEndsAfterTheReadTimeout) {
  qh_test::PythonServer server(test_server_script());
  HttpOptions strict;
  strict.https_only = true;
  auto refused = Client(strict).get(server.url("/bytes/10"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpError::Kind::Transport);
  EXPECT_EQ(counts(Client({}), server).at("connections").get<int>(), 1);  // the counter's own request

  HttpOptions patient;
  // With the overall limit off, the read timeout of 1 s is what has to end the stalled transfer.
  patient.timeout = std::chrono::seconds(0);  // no limit on the whole request
  patient.read_timeout = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  auto stalled = Client(patient).get(server.url("/stall"));
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().transient);
  // The stall comes after the response head, and the error must say so; the 20 s below is only a
  // generous bound on the 1 s timeout.
  EXPECT_TRUE(stalled.error().after_head);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A request made over https takes nothing from plain http, also after a redirect; plain http may still be
// redirected, also up to https. Each entry point of the client is asked.
TEST(HttpClient, HttpsIsRedirectedOnlyToHttps) {
  // Declared before the servers, so it is destroyed after them and the folders outlast the server
  // that uses them.
  krev_core::TempDir dir("qh-http-redirect");
  std::filesystem::create_directories(dir.path() / "files");
  std::filesystem::create_directories(dir.path() / "certs");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server starts.
  std::ofstream(dir.path() / "files" / "file.txt") << "over https";
  qh_test::PythonServer secure(qh_test_paths::source_dir() / "tools/test-support/https_file_server.py",
                               {"--root", (dir.path() / "files").string(), "--certs", (dir.path() / "certs").string()});
  qh_test::PythonServer plain(test_server_script());
  const std::string secure_base = "https://127.0.0.1:" + std::to_string(secure.port());
  HttpOptions options;
  options.ca_file = (dir.path() / "certs" / "ca.pem").string();

  struct Case {
    std::string what;
    std::string url;
    std::optional<std::string> body;  // none: refused without reaching the plain server
  };
  const std::vector<Case> cases = {
      {"https to http", secure_base + "/redirect?to=" + plain.url("/bytes/5"), std::nullopt},
      {"https to https", secure_base + "/redirect?to=" + secure_base + "/file.txt", "over https"},
      {"http to http", plain.url("/redirect?to=") + plain.url("/bytes/5"), "xxxxx"},
      {"http to https", plain.url("/redirect?to=") + secure_base + "/file.txt", "over https"},
  };
  // One signature for both entry points, so every case runs unchanged through the free function
  // and through a client.
  const std::vector<std::pair<std::string, std::function<std::expected<HttpResponse, HttpError>(const std::string&)>>>
      entries = {
          {"http_get", [&](const std::string& url) { return http_get(url, options); }},
          {"Client::get", [&](const std::string& url) { return Client(options).get(url); }},
      };
  for (const auto& [entry, get] : entries) {
    for (const Case& c : cases) {
      SCOPED_TRACE(entry + ": " + c.what);
      // Each count uses a new client and so a new connection. If `before` is 3, an untouched plain
      // server gives 4 afterwards; a followed redirect would make it 5.
      const int before = counts(Client({}), plain).at("connections").get<int>();
      const auto got = get(c.url);
      const int after = counts(Client({}), plain).at("connections").get<int>();
      if (c.body) {
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, *c.body);
      } else {
        ASSERT_FALSE(got) << got->status << " " << got->body;
        EXPECT_EQ(got.error().kind, HttpError::Kind::Transport);
        // Not transient: repeating the request would meet the same redirect and be refused again.
        EXPECT_FALSE(got.error().transient);
        EXPECT_EQ(after, before + 1);  // only the counter's own request
      }
    }
  }
}
