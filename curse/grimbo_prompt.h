// GrimboPrompt: the continue prompt as GRIMBO's screens wait on it. Keys the
// key reader took in before the prompt (an Enter pressed while it waited for
// the rest of an Escape sequence) and any it takes during it are dropped,
// so one Enter answers one prompt and never fires later as a menu choice.
#pragma once

#include "common/colour_text.h"
#include "curse/key_reader.h"

namespace grimbo {

inline void GrimboPrompt(HostServices& host, KeyReader& keys) {
  keys.FlushKeys();
  ContinuePrompt(host);
  keys.FlushKeys();
}

}  // namespace grimbo
