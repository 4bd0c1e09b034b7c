/*
 * Checks the Base64 encryption export against recorded answers and against a single Ice2 call.
 * Each result is also decrypted with the same key text, but only the recorded output catches a
 * change that alters both directions alike.
 */
#include "entry/encrypt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "tests/support/vec_file.h"

namespace enkripsi::entry {
namespace {

std::string AsText(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(EncryptToBase64, KnownAnswersAndTheirInverse) {
  for (const auto& r : testing::ReadVecSection("enkripsi.vec", "Enkripsi")) {
    const std::string key = AsText(r.Bytes("KeyText")), in = AsText(r.Bytes("Input"));
    EXPECT_EQ(EncryptToBase64(key, in), r.Text("Output")) << "line " << r.line;
    EXPECT_EQ(DecryptFromBase64(key, r.Text("Output")), in) << "line " << r.line;
  }
}

// The export works in pieces; across piece borders it must match one call of EncryptText.
TEST(EncryptToBase64, SameAsOneEncryptTextCall) {
  std::mt19937 rng(7);
  // The first lengths sit just below, on and above 3072, then one past its double; they leave 2,
  // 0, 1 and 1 bytes over in Base64's groups of three.
  for (std::size_t n : {3071u, 3072u, 3073u, 6145u, 20000u}) {
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    Ice2 cipher;
    cipher.InitFromText("example", HashClass::Of<Sha512>());
    EXPECT_EQ(EncryptToBase64("example", data), cipher.EncryptText(data)) << n;
    EXPECT_EQ(DecryptFromBase64("example", EncryptToBase64("example", data)), data) << n;
  }
}

}  // namespace
}  // namespace enkripsi::entry
