// SPDX-License-Identifier: BSD-2-Clause
// The tool's workers on the text cipher: each line (or text) encrypted into Base64, or Base64
// decrypted, as one enkripsi export call would under the same key text; or a stored Base64 text
// re-keyed, the text of the same value under another key text.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "crypto/rekey.h"
#include "tool/line_worker.h"

namespace enk::tool {

// Keyed once per worker; every text starts from the IV. Raises CipherError or std::bad_alloc
// when the key cannot be derived.
std::unique_ptr<LineWorker> MakeTextWorker(std::string_view key_text, bool encrypt);

// Each line (or text) a stored Base64 text under old_key_text, its output the text of the same
// value under new_key_text, of the same length. The values exist only in the worker's wiping
// buffers. Checks verify as TextRekey does (raising KeyMismatchError), so no worker re-keys past
// a failed guard; also raises what TextCipher's constructor raises.
std::unique_ptr<LineWorker> MakeRekeyWorker(std::string_view old_key_text,
                                            std::string_view new_key_text,
                                            std::span<const KnownText> verify);

}  // namespace enk::tool
