// SPDX-License-Identifier: BSD-2-Clause
// The crypto code's public headers, compiled as the rest of the project compiles them: each
// stands on the public ones alone, and they show the components and their operations, not the
// hooks through which tests and benchmarks choose a kernel, set the lanes of 8-bit CFB or reach
// the definitions' plain paths (those live in the modules' internal headers).
#include <gtest/gtest.h>

#include <cstdint>

#include "crypto/algorithm_ids.h"
#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"
#include "crypto/block_cipher64.h"
#include "crypto/cipher_base.h"
#include "crypto/rekey.h"
#include "crypto/text_cipher.h"
#include "crypto/text_stream.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

template <class T>
concept TellsItsKernel = requires(const T& object) {
  object.CurrentKernel();
};
// Any argument will do: the kernels' names are not in the public headers either.
template <class T>
concept ChoosesItsKernel = requires(T& object) {
  object.SetKernel({});
};
template <class T>
concept SetsCfb8Lanes = requires(T& cipher, std::uint32_t lanes) {
  cipher.SetCfb8Lanes(lanes);
};
template <class T>
concept BuildsPlainSchedules = requires(const std::uint8_t* key, std::uint32_t n) {
  T::PlainKeySchedule(key, n, n);
};

TEST(PublicHeaders, TheComponentsShowNoTestHooks) {
  EXPECT_FALSE(TellsItsKernel<Ice2>);
  EXPECT_FALSE(TellsItsKernel<Sha512>);
  EXPECT_FALSE(ChoosesItsKernel<Ice2>);
  EXPECT_FALSE(ChoosesItsKernel<Sha512>);
  EXPECT_FALSE(SetsCfb8Lanes<Ice2>);
  EXPECT_FALSE(BuildsPlainSchedules<CustomIce>);
}

}  // namespace
}  // namespace enk
