// The prompt is the door library's own, so it looks as every other Enter wait.
#include "node/enter_module.h"

#include "common/colour_text.h"

namespace grimbo {

int EnterMain(HostServices& host, int /*argc*/, char** /*argv*/) {
  host.Printf("\r\n%20s", "");
  ContinuePrompt(host);
  return 0;
}

}  // namespace grimbo
