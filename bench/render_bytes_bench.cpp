// Bytes the renderer sends a terminal to draw the banner, GRIMBO's full
// 79x23 intro frame and the same frame again unchanged, against a renderer
// that sends every cell in full: its position at the start of each row, its
// whole colour code and its character.
//
//   build/release/bench/render_bytes_bench
#include <cstdio>
#include <string>

#include "common/screen_texts.h"
#include "curse/intro_frame.h"
#include "host/cp437.h"
#include "node/renderer.h"
#include "tests/support/test_host.h"

namespace grimbo {
namespace {

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/// The reference: every cell of rows 1 to rows, 79 columns, each with its
/// full SGR.
std::string FullRender(const ScreenModel& screen, Charset charset, int rows = 23) {
  std::string out = "\x1b[0;37;40m\x1b[2J";
  for (int r = 1; r <= rows; ++r) {
    out += "\x1b[" + std::to_string(r) + ";1H";
    for (int c = 1; c <= 79; ++c) {
      const Cell& cell = screen.At(c, r);
      out += "\x1b[0;";
      if (cell.attr & 0x08) out += "1;";
      if (cell.attr & 0x80) out += "5;";
      out += std::to_string(30 + kPcToAnsi[cell.attr & 7]) + ";" +
             std::to_string(40 + kPcToAnsi[(cell.attr >> 4) & 7]) + "m";
      const char byte = static_cast<char>(cell.ch);
      out += charset == Charset::kCp437 ? std::string(1, byte)
                                        : Cp437ToUtf8(std::string_view(&byte, 1));
    }
  }
  return out;
}

void Row(const char* what, std::size_t ours, std::size_t full) {
  std::printf("%-34s %8zu %8zu   %5.1f%%\n", what, ours, full,
              full ? 100.0 * double(ours) / double(full) : 0.0);
}

void Measure(Charset charset) {
  std::printf("\n%s            renderer     full   renderer/full\n",
              charset == Charset::kUtf8 ? "UTF-8" : "CP437");
  testing::TestHost host;
  Renderer renderer({charset, false});
  renderer.Render(host.screen());  // the terminal starts cleared

  DrawBanner(host);
  Row("banner (rows 1-3)", renderer.Render(host.screen()).size(),
      FullRender(host.screen(), charset, 3).size());

  Renderer fresh({charset, false});
  fresh.Render(testing::TestHost().screen());
  DrawIntroFrame(host);
  const std::size_t frame = fresh.Render(host.screen()).size();
  const std::size_t full = FullRender(host.screen(), charset).size();
  Row("intro frame, full 79x23", frame, full);
  Row("intro frame again, unchanged", fresh.Render(host.screen()).size(), full);

  // A spinner: one cell redrawn over and over.
  std::size_t spinner = 0;
  for (int i = 0; i < 100000; ++i) {
    host.GotoXY(40, 12);
    host.PutChar("|/-\\"[i % 4]);
    spinner += fresh.Render(host.screen()).size();
  }
  Row("spinner, 100000 frames", spinner, 100000 * full);
}

}  // namespace
}  // namespace grimbo

int main() {
  grimbo::Measure(grimbo::Charset::kUtf8);
  grimbo::Measure(grimbo::Charset::kCp437);
  return 0;
}
