// RefusalLog: the server's log of connections it turns away. A flood of
// refused connections must not become a flood of log lines (the disk and
// the sysop's terminal are resources too), so the first refusal after a
// quiet minute is logged whole and the ones after it within kWindow are
// only counted, then written as one summary line.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace grimbo {

class RefusalLog {
 public:
  static constexpr std::chrono::seconds kWindow{60};

  RefusalLog(boost::asio::io_context& io, std::function<void(std::string_view)> log);
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  /// line, the refusal as one log line: written, or counted for the summary.
  void Refused(std::string_view line);
  /// Writes what is counted and stops the window (the board is going down).
  void Stop();

 private:
  void OpenWindow();
  void Summarise();

  boost::asio::steady_timer window_;
  std::function<void(std::string_view)> log_;
  bool open_ = false;        ///< a refusal was logged within the window
  std::size_t counted_ = 0;  ///< refusals since, not logged one by one
};

}  // namespace grimbo
