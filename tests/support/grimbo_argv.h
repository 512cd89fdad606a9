// GrimboArgv: the argument vector for starting GRIMBO_BINARY with given
// arguments, owning its strings for as long as exec or spawn needs them.
#pragma once

#include <string>
#include <vector>

namespace grimbo::testing {

class GrimboArgv {
 public:
  explicit GrimboArgv(const std::vector<std::string>& args) : text_{GRIMBO_BINARY} {
    text_.insert(text_.end(), args.begin(), args.end());
    for (std::string& a : text_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  GrimboArgv(const GrimboArgv&) = delete;
  GrimboArgv& operator=(const GrimboArgv&) = delete;

  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

}  // namespace grimbo::testing
