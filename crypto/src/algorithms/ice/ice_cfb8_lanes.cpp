// SPDX-License-Identifier: BSD-2-Clause
#include <algorithm>

#include "algorithms/ice/cfb8.h"
#include "algorithms/ice/internal.h"
#include "common/endian.h"
#include "crypto/algorithms/ice/ice.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"

namespace enk::ice {
namespace {

struct Lane {
  const std::uint8_t* in;
  std::uint8_t* out;
  std::size_t left;
  std::uint64_t feedback;  // the register, byte 0 the most significant
};

}  // namespace

Cfb8Rest Cfb8Lanes(BlocksKernel blocks, std::size_t lanes, const RoundKey* keys,
                   std::uint32_t rounds, const SBoxes& s, const BlockCipher64::Block& iv,
                   std::span<const BlockCipher64::Cfb8Text> texts) noexcept {
  lanes = std::clamp<std::size_t>(lanes, 1, kMaxCfb8Lanes);
  std::uint64_t start = LoadBigEndian64(iv.data());
  // The registers start at the IV and the staged blocks become keystream: both key-derived.
  Lane lane[kMaxCfb8Lanes];
  alignas(32) std::uint8_t staged[kMaxCfb8Lanes * BlockCipher64::kBlockBytes];
  const ScopedWipe wipe_lanes(lane, sizeof lane), wipe_staged(staged, sizeof staged);
  const ScopedWipe wipe_start(start);

  std::size_t next = 0, active = 0;
  // The next text that has bytes into lane j; false when none is left.
  const auto take = [&](std::size_t j) {
    for (; next < texts.size(); ++next) {
      const BlockCipher64::Cfb8Text& t = texts[next];
      if (t.size == 0) continue;
      lane[j] = {t.in, t.out, t.size, start};
      ++next;
      return true;
    }
    return false;
  };
  while (active < lanes && take(active)) ++active;

  // Once no text is left to refill a lane, a single remaining chain goes back to the caller,
  // whose one-text chain is faster than a step of one block here.
  while (active > 1 || (active == 1 && next < texts.size())) {
    for (std::size_t j = 0; j < active; ++j) StoreBigEndian64(lane[j].feedback, staged + 8 * j);
    blocks(keys, rounds, s, staged, staged, active);
    // Backwards, so that a lane moved down from the end into a finished one was already done.
    for (std::size_t j = active; j-- > 0;) {
      Lane& l = lane[j];
      const auto c = static_cast<std::uint8_t>(*l.in++ ^ staged[8 * j]);
      *l.out++ = c;
      l.feedback = l.feedback << 8 | c;
      if (--l.left == 0 && !take(j)) l = lane[--active];
    }
  }
  Cfb8Rest rest;
  if (active == 1) rest = {lane[0].in, lane[0].out, lane[0].left, lane[0].feedback};
  return rest;
}

void Cfb8DecryptTexts(BlocksKernel blocks, const RoundKey* keys, std::uint32_t rounds,
                      const SBoxes& s, const BlockCipher64::Block& iv,
                      std::span<const BlockCipher64::Cfb8Text> texts) noexcept {
  // Each staged register becomes keystream; the registers follow the ciphertext, which is read
  // (and its byte kept) before the run's outputs are written, so that in place works.
  alignas(32) std::uint8_t staged[kCfb8DecryptRun * BlockCipher64::kBlockBytes];
  std::uint8_t cipher[kCfb8DecryptRun];
  std::uint8_t* out[kCfb8DecryptRun];
  const ScopedWipe wipe_staged(staged, sizeof staged);
  const std::uint64_t start = LoadBigEndian64(iv.data());
  std::size_t n = 0;
  const auto run = [&] {
    blocks(keys, rounds, s, staged, staged, n);
    for (std::size_t j = 0; j < n; ++j)
      *out[j] = static_cast<std::uint8_t>(cipher[j] ^ staged[8 * j]);
    n = 0;
  };
  for (const BlockCipher64::Cfb8Text& t : texts) {
    std::uint64_t feedback = start;
    for (std::size_t i = 0; i < t.size; ++i) {
      StoreBigEndian64(feedback, staged + 8 * n);
      cipher[n] = t.in[i];
      out[n] = t.out + i;
      feedback = feedback << 8 | t.in[i];
      if (++n == kCfb8DecryptRun) run();
    }
  }
  if (n > 0) run();
}

}  // namespace enk::ice

namespace enk {
namespace {

// The kernels called by the many-text paths spill to frames below the paths' own staging (about
// 5 KiB for 128 lanes) as they do below RunKernel: the stack those frames can reach, overwritten
// once the path returns.
constexpr std::size_t kTextsStackBytes = 16 * 1024;

}  // namespace

void CustomIce::DecryptCFB8bitTexts(std::span<const Cfb8Text> texts) {
  RequireInitialized();
  if (kernel_->blocks == nullptr) return BlockCipher64::DecryptCFB8bitTexts(texts);
  ice::Cfb8DecryptTexts(kernel_->blocks, ice::Internals::BatchEncryptKeys(*this), rounds_, *sboxes_,
                        iv_, texts);
  WipeStackBelow<kTextsStackBytes>();
  cv_ = iv_;
}

void CustomIce::EncryptCFB8bitTexts(std::span<const Cfb8Text> texts) {
  RequireInitialized();
  if (kernel_->blocks == nullptr) return BlockCipher64::EncryptCFB8bitTexts(texts);
  // Each step waits for the one before, so a step must hold enough blocks to keep the kernel
  // busy on its own: the kernel's own number unless the object was given one.
  const std::size_t lanes = cfb8_lanes_ != 0 ? cfb8_lanes_ : kernel_->cfb8_lanes;
  const ice::Cfb8Rest rest =
      ice::Cfb8Lanes(kernel_->blocks, lanes, ice::Internals::BatchEncryptKeys(*this), rounds_,
                     *sboxes_, iv_, texts);
  WipeStackBelow<kTextsStackBytes>();
  if (rest.size != 0) {
    StoreBigEndian64(rest.feedback, cv_.data());
    for (std::size_t done = 0; done < rest.size;) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(rest.size - done, 1u << 30));
      Cfb8Chain(rest.in + done, rest.out + done, n);
      done += n;
    }
  }
  cv_ = iv_;
}

}  // namespace enk
