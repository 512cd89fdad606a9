// A telnet caller's greeting (connect to "Name:") on grimbo serve while 24
// clients read / as fast as they can, against the same on a quiet board
// (goal: under 2x). The history holds 1,000,000 curses over 50,000 victims;
// in the third run a curse is appended every 50 ms, so the page is made
// again and again. Pages are made on the web's own thread, so the loop
// that greets callers only hands them out. The caller answers the telnet
// negotiation as terminal programs do, so the greeting is not the board's
// wait for a terminal type that never comes.
//
//   build/release/bench/page_storm_bench [greetings]   (default 40)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/curse_record.h"
#include "common/file_handle.h"
#include "tests/support/file_bytes.h"
#include "tests/support/grimbo_process.h"
#include "tests/support/percentile.h"
#include "tests/support/serve_session.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
constexpr int kReaders = 24;

void WriteHistory(const std::string& path) {
  std::mt19937 random(3);
  std::vector<CurseRecord> all;
  for (int r = 0; r < 1000000; ++r)
    all.push_back(MakeCurseRecord("User " + std::to_string(random() % 50000),
                                  "Curser " + std::to_string(random() % 500),
                                  static_cast<int>(random() % 6)));
  FileHandle file(path, "wb");
  std::fwrite(all.data(), sizeof(CurseRecord), all.size(), file.get());
}

struct Figures {
  double p50 = 0;
  double p99 = 0;
};

/// Connect to "Name:" for each of `count` telnet callers in turn.
Figures Greetings(int port, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    TelnetCaller caller(port);
    if (!caller.WaitFor("Name: ")) std::abort();
    ms.push_back(Ms(Clock::now() - start).count());
  }
  return {Percentile(ms, 0.5), Percentile(ms, 0.99)};
}

/// kReaders clients, each from an address of its own, reading / in a loop
/// over one kept-alive connection until stop.
class PageStorm {
 public:
  PageStorm(int port, const std::string& history, bool appending) {
    for (int r = 0; r < kReaders; ++r)
      readers_.emplace_back([this, port, r] { Read(port, "127.0.2." + std::to_string(r + 1)); });
    if (appending)
      readers_.emplace_back([this, history] {
        while (!stop_) {
          AppendRecord(history, MakeCurseRecord("Storm Victim", "Storm Curser", 1));
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      });
  }
  ~PageStorm() {
    stop_ = true;
    for (std::thread& t : readers_) t.join();
    std::printf("  (%ld pages read)\n", pages_.load());
  }

 private:
  void Read(int port, const std::string& from) {
    namespace http = boost::beast::http;
    using tcp = boost::asio::ip::tcp;
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind({boost::asio::ip::make_address(from), 0});
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    http::request<http::empty_body> request{http::verb::get, "/", 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    while (!stop_ && !ec) {
      http::write(socket, request, ec);
      http::response<http::string_body> response;
      if (!ec) http::read(socket, buffer, response, ec);
      if (!ec) ++pages_;
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> pages_{0};
  std::vector<std::thread> readers_;
};

}  // namespace
}  // namespace grimbo::testing

int main(int argc, char** argv) {
  using namespace grimbo::testing;
  const int count = argc > 1 ? std::atoi(argv[1]) : 40;
  TempDir dir;
  if (RunGrimboCommand({"--sysdir", dir.path(), "init", "--nodes", "255"}).status != 0) return 1;
  WriteHistory(dir / "GRIMBO.STF");
  ServeSession serve(dir.path());

  const Figures quiet = Greetings(serve.telnet_port(), count);
  Figures storm;
  {
    PageStorm pages(serve.http_port(), dir / "GRIMBO.STF", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    storm = Greetings(serve.telnet_port(), count);
  }
  Figures growing;
  {
    PageStorm pages(serve.http_port(), dir / "GRIMBO.STF", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    growing = Greetings(serve.telnet_port(), count);
  }
  std::printf("telnet connect to Name:      p50       p99\n");
  std::printf("quiet board              %6.2f ms %6.2f ms\n", quiet.p50, quiet.p99);
  std::printf("24 clients reading /     %6.2f ms %6.2f ms   %.2fx p50 (goal under 2)\n", storm.p50,
              storm.p99, storm.p50 / quiet.p50);
  std::printf("  and a curse per 50 ms  %6.2f ms %6.2f ms   %.2fx p50\n", growing.p50, growing.p99,
              growing.p50 / quiet.p50);
  return 0;
}
