// The board page and the JSON lists with 1,000,000 curses in GRIMBO.STF
// (10,000 victims, 500 cursers), goal: a page under 100 ms. The tally is kept
// between requests, so a page costs the records appended since the last one:
//   BM_Start              a server starting: the whole file tallied once
//   BM_FirstPage          a fresh server's first page
//   BM_Page               the page again, nothing new
//   BM_PageAfterAppends   the page after 100 new curses each time
//   BM_VictimsJson        /api/stats/victims
//   BM_PageOverHttp       GET / through the server on 127.0.0.1, round trip
//
// A Release build on the development machine (15 cores, shared) gave: start
// 151 ms, first page 1.8 ms, page 1.6 ms, page after 100 new curses 1.5 ms,
// victims JSON 1.4 ms, GET / over loopback 1.8 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/curse_record.h"
#include "common/file_handle.h"
#include "net/connection_gate.h"
#include "net/listener.h"
#include "net/refusal_log.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "web/web_server.h"
#include "web/web_site.h"

namespace grimbo {
namespace {

constexpr int kRecords = 1000000;
constexpr unsigned kVictims = 10000;
constexpr unsigned kCursers = 500;

CurseRecord RandomCurse(std::mt19937& random) {
  return MakeCurseRecord("User " + std::to_string(random() % kVictims),
                         "Curser " + std::to_string(random() % kCursers),
                         static_cast<int>(random() % 6));
}

/// A board directory whose history holds a million curses.
class Board {
 public:
  Board() {
    std::vector<CurseRecord> all;
    all.reserve(kRecords);
    for (int r = 0; r < kRecords; ++r) all.push_back(RandomCurse(random_));
    FileHandle file(history(), "wb");
    std::fwrite(all.data(), sizeof(CurseRecord), all.size(), file.get());
  }
  std::string history() const { return dir_ / "GRIMBO.STF"; }
  const std::string& path() const { return dir_.path(); }
  void Append(int n) {
    for (int i = 0; i < n; ++i) testing::AppendRecord(history(), RandomCurse(random_));
  }

 private:
  testing::TempDir dir_;
  std::mt19937 random_{7};
};

Board& TheBoard() {
  static Board board;
  return board;
}

SiteSettings Settings() { return {TheBoard().path(), "Bench BBS", 4}; }

void BM_Start(benchmark::State& state) {
  for (auto _ : state) {
    WebSite site(Settings());
    benchmark::DoNotOptimize(&site);
  }
}

void BM_FirstPage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto site = std::make_unique<WebSite>(Settings());
    state.ResumeTiming();
    benchmark::DoNotOptimize(site->Get("/").body.size());
    state.PauseTiming();
    site.reset();
    state.ResumeTiming();
  }
}

void BM_Page(benchmark::State& state) {
  WebSite site(Settings());
  site.Get("/");
  for (auto _ : state) benchmark::DoNotOptimize(site.Get("/").body.size());
}

void BM_PageAfterAppends(benchmark::State& state) {
  WebSite site(Settings());
  site.Get("/");
  for (auto _ : state) {
    state.PauseTiming();
    TheBoard().Append(100);
    state.ResumeTiming();
    benchmark::DoNotOptimize(site.Get("/").body.size());
  }
}

void BM_VictimsJson(benchmark::State& state) {
  WebSite site(Settings());
  site.Get("/api/stats/victims");
  for (auto _ : state) benchmark::DoNotOptimize(site.Get("/api/stats/victims").body.size());
}

void BM_PageOverHttp(benchmark::State& state) {
  namespace http = boost::beast::http;
  using tcp = boost::asio::ip::tcp;
  boost::asio::io_context io;
  WebSite site(Settings());
  WebServer server(io, site, [](int, const std::string&, const WebCallOptions&) {});
  ConnectionGate gate;
  RefusalLog refusals(io, nullptr);
  Listener listener(
      io, {"127.0.0.1", 0},
      HeldRoute{&gate, "http", [&server](HeldConnection c) { server.Serve(std::move(c)); }},
      refusals);
  listener.Start();
  auto loop = std::async(std::launch::async, [&io] { io.run(); });

  boost::asio::io_context client_io;
  tcp::socket socket(client_io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), listener.port()});
  boost::beast::flat_buffer buffer;
  http::request<http::empty_body> request{http::verb::get, "/", 11};
  request.set(http::field::host, "127.0.0.1");
  for (auto _ : state) {
    http::write(socket, request);
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    benchmark::DoNotOptimize(response.body().size());
  }
  socket.close();
  boost::asio::post(io, [&server, &listener] {
    listener.Close();
    server.Stop();
  });
  loop.wait();
}

BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAfterAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VictimsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOverHttp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grimbo

BENCHMARK_MAIN();
