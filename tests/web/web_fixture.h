// A web server of the board on 127.0.0.1 and an ephemeral port, on its own
// event-loop thread, over a temporary system directory. Calls go to a stand-in
// for the call server: the test holds the socket each call was given and
// reads and writes it as the call's process would. Clients: the tests' own
// (web_client.h), every read bounded in time.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "net/connection_gate.h"
#include "net/listener.h"
#include "net/refusal_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_client.h"
#include "web/web_server.h"
#include "web/web_site.h"

namespace grimbo::testing {

/// The socket a call was given, closed on the way out.
class CallEnd {
 public:
  CallEnd(int fd, WebCallOptions options) : fd_(fd), options_(options) {}
  ~CallEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  CallEnd(CallEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)), options_(other.options_) {}
  CallEnd(const CallEnd&) = delete;
  CallEnd& operator=(const CallEnd&) = delete;

  const WebCallOptions& options() const { return options_; }
  int fd() const { return fd_; }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// Reads until want bytes came, the other side closed, or 5 s passed.
  std::string Read(std::size_t want) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  /// True when the web side closed its end (the call's hang-up) within 5 s.
  bool HungUp() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      if (::read(fd_, buf, sizeof buf) <= 0) return true;
    }
    return false;
  }
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  WebCallOptions options_;
};

class WebFixture : public ::testing::Test {
 protected:
  void StartServer(WebLimits limits = {}) {
    site_ = std::make_unique<WebSite>(SiteSettings{dir_.path(), "Grimbo <Test> BBS", 4});
    server_ = std::make_unique<WebServer>(
        io_, *site_,
        [this](int fd, const std::string&, const WebCallOptions& options) {
          std::lock_guard lock(mutex_);
          calls_.emplace_back(fd, options);
          arrived_.notify_all();
        },
        limits);
    listener_ = std::make_unique<Listener>(
        io_, ListenAddress{"127.0.0.1", 0},
        HeldRoute{&gate_, "http", [this](HeldConnection c) { server_->Serve(std::move(c)); }},
        refusals_);
    listener_->Start();
    port_ = listener_->port();
    loop_ = std::async(std::launch::async, [this] { io_.run(); });
  }

  void TearDown() override {
    if (!server_) return;
    asio::post(io_, [this] {
      listener_->Close();
      refusals_.Stop();
      server_->Stop();
    });
    if (loop_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) io_.stop();
    loop_.wait();
  }

  /// Runs f on the server's loop and waits for it.
  void OnLoop(std::function<void()> f) {
    std::promise<void> done;
    asio::post(io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }

  /// The next call the server started, within 5 s.
  std::optional<CallEnd> NextCall() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(5), [this] { return !calls_.empty(); }))
      return std::nullopt;
    CallEnd call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

  std::string Host() const { return WebHost(port_); }
  std::string Origin() const { return "http://" + Host(); }

  /// A connected socket whose reads give up after 5 s.
  tcp::socket Connect() { return testing::Connect(client_io_, port_); }

  http::response<http::string_body> Request(http::request<http::string_body> request) {
    tcp::socket socket = Connect();
    beast::error_code ec;
    auto response = Exchange(socket, std::move(request), Host(), ec);
    EXPECT_FALSE(ec) << ec.message();
    return response;
  }

  http::response<http::string_body> Get(const std::string& target) {
    return Request({http::verb::get, target, 11});
  }

  /// A WebSocket client on target; origin empty sends no Origin header.
  WsClient OpenWebSocket(const std::string& origin, const std::string& target = "/ws") {
    return testing::OpenWebSocket(Connect(), port_, origin, target);
  }

  TempDir dir_;
  asio::io_context io_;
  asio::io_context client_io_;
  std::unique_ptr<WebSite> site_;
  std::unique_ptr<WebServer> server_;
  ConnectionGate gate_;
  RefusalLog refusals_{io_, nullptr};
  std::unique_ptr<Listener> listener_;
  std::uint16_t port_ = 0;
  std::future<void> loop_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<CallEnd> calls_;
};

}  // namespace grimbo::testing
