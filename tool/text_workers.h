// The tool's workers on the text cipher: each line (or text) encrypted into Base64, or Base64
// decrypted, as one enkripsi export call would under the same key text.
#pragma once

#include <memory>
#include <string_view>

#include "tool/line_worker.h"

namespace enk::tool {

// Keyed once per worker; every text starts from the IV. Raises CipherError or std::bad_alloc
// when the key cannot be derived.
std::unique_ptr<LineWorker> MakeTextWorker(std::string_view key_text, bool encrypt);

}  // namespace enk::tool
