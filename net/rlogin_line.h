// RloginLine: the line of an RLogin call after its handshake, plain bytes
// both ways, with the caller's Enter made one CR. RLogin has no rule for
// the end of a line: one client sends CR, one CR LF or CR NUL, one (plink)
// a bare LF, and the board's menus and prompts know Enter only as CR.
#pragma once

#include <memory>

#include "line/terminal.h"

namespace grimbo {

class RloginLine final : public Terminal {
 public:
  explicit RloginLine(std::unique_ptr<Terminal> below) : below_(std::move(below)) {}

  bool Read(std::string& bytes, std::chrono::milliseconds wait) override;
  void Write(std::string_view bytes) override { below_->Write(bytes); }
  void WriteLast(std::string_view bytes) override { below_->WriteLast(bytes); }
  void Sleep(std::chrono::milliseconds time) override { below_->Sleep(time); }
  std::string Gone() const override { return below_->Gone(); }
  bool Local() const override { return false; }
  void SetRestoreBytes(std::string_view bytes) override { below_->SetRestoreBytes(bytes); }
  std::string TakeRestoreBytes() override { return below_->TakeRestoreBytes(); }

 private:
  std::unique_ptr<Terminal> below_;
  bool after_cr_ = false;  ///< the last byte read was a CR: an LF or NUL next is its tail
};

}  // namespace grimbo
