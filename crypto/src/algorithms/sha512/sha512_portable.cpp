// Kernel::kPlain, the portable compression: FIPS 180-4 §6.4.2 as written, with every round
// constant inline and the schedule expanded in one pass before the rounds.
#include <array>

#include "crypto/algorithms/sha512/compress.h"
#include "crypto/cpu/endian.h"
#include "crypto/secret.h"

namespace enkripsi::sha512 {

void CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  // The schedule is message-derived: wiped once, however many blocks it served.
  std::array<std::uint64_t, 80> w;
  const ScopedWipe wipe(w);
  for (; count > 0; --count, blocks += kBlockBytes) {
    // Message schedule, FIPS 180-4 §6.4.2 step 1, expanded in one pass before the rounds.
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian64(blocks + 8 * t);
    for (int t = 16; t < 80; ++t) {
      w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }

    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];

    // The 80 rounds with the constants K0..K79 of FIPS 180-4 §4.2.3.
    Round(a, b, c, d, e, f, g, h, 0x428a2f98d728ae22 + w[0]);
    Round(h, a, b, c, d, e, f, g, 0x7137449123ef65cd + w[1]);
    Round(g, h, a, b, c, d, e, f, 0xb5c0fbcfec4d3b2f + w[2]);
    Round(f, g, h, a, b, c, d, e, 0xe9b5dba58189dbbc + w[3]);
    Round(e, f, g, h, a, b, c, d, 0x3956c25bf348b538 + w[4]);
    Round(d, e, f, g, h, a, b, c, 0x59f111f1b605d019 + w[5]);
    Round(c, d, e, f, g, h, a, b, 0x923f82a4af194f9b + w[6]);
    Round(b, c, d, e, f, g, h, a, 0xab1c5ed5da6d8118 + w[7]);
    Round(a, b, c, d, e, f, g, h, 0xd807aa98a3030242 + w[8]);
    Round(h, a, b, c, d, e, f, g, 0x12835b0145706fbe + w[9]);
    Round(g, h, a, b, c, d, e, f, 0x243185be4ee4b28c + w[10]);
    Round(f, g, h, a, b, c, d, e, 0x550c7dc3d5ffb4e2 + w[11]);
    Round(e, f, g, h, a, b, c, d, 0x72be5d74f27b896f + w[12]);
    Round(d, e, f, g, h, a, b, c, 0x80deb1fe3b1696b1 + w[13]);
    Round(c, d, e, f, g, h, a, b, 0x9bdc06a725c71235 + w[14]);
    Round(b, c, d, e, f, g, h, a, 0xc19bf174cf692694 + w[15]);
    Round(a, b, c, d, e, f, g, h, 0xe49b69c19ef14ad2 + w[16]);
    Round(h, a, b, c, d, e, f, g, 0xefbe4786384f25e3 + w[17]);
    Round(g, h, a, b, c, d, e, f, 0x0fc19dc68b8cd5b5 + w[18]);
    Round(f, g, h, a, b, c, d, e, 0x240ca1cc77ac9c65 + w[19]);
    Round(e, f, g, h, a, b, c, d, 0x2de92c6f592b0275 + w[20]);
    Round(d, e, f, g, h, a, b, c, 0x4a7484aa6ea6e483 + w[21]);
    Round(c, d, e, f, g, h, a, b, 0x5cb0a9dcbd41fbd4 + w[22]);
    Round(b, c, d, e, f, g, h, a, 0x76f988da831153b5 + w[23]);
    Round(a, b, c, d, e, f, g, h, 0x983e5152ee66dfab + w[24]);
    Round(h, a, b, c, d, e, f, g, 0xa831c66d2db43210 + w[25]);
    Round(g, h, a, b, c, d, e, f, 0xb00327c898fb213f + w[26]);
    Round(f, g, h, a, b, c, d, e, 0xbf597fc7beef0ee4 + w[27]);
    Round(e, f, g, h, a, b, c, d, 0xc6e00bf33da88fc2 + w[28]);
    Round(d, e, f, g, h, a, b, c, 0xd5a79147930aa725 + w[29]);
    Round(c, d, e, f, g, h, a, b, 0x06ca6351e003826f + w[30]);
    Round(b, c, d, e, f, g, h, a, 0x142929670a0e6e70 + w[31]);
    Round(a, b, c, d, e, f, g, h, 0x27b70a8546d22ffc + w[32]);
    Round(h, a, b, c, d, e, f, g, 0x2e1b21385c26c926 + w[33]);
    Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc5ac42aed + w[34]);
    Round(f, g, h, a, b, c, d, e, 0x53380d139d95b3df + w[35]);
    Round(e, f, g, h, a, b, c, d, 0x650a73548baf63de + w[36]);
    Round(d, e, f, g, h, a, b, c, 0x766a0abb3c77b2a8 + w[37]);
    Round(c, d, e, f, g, h, a, b, 0x81c2c92e47edaee6 + w[38]);
    Round(b, c, d, e, f, g, h, a, 0x92722c851482353b + w[39]);
    Round(a, b, c, d, e, f, g, h, 0xa2bfe8a14cf10364 + w[40]);
    Round(h, a, b, c, d, e, f, g, 0xa81a664bbc423001 + w[41]);
    Round(g, h, a, b, c, d, e, f, 0xc24b8b70d0f89791 + w[42]);
    Round(f, g, h, a, b, c, d, e, 0xc76c51a30654be30 + w[43]);
    Round(e, f, g, h, a, b, c, d, 0xd192e819d6ef5218 + w[44]);
    Round(d, e, f, g, h, a, b, c, 0xd69906245565a910 + w[45]);
    Round(c, d, e, f, g, h, a, b, 0xf40e35855771202a + w[46]);
    Round(b, c, d, e, f, g, h, a, 0x106aa07032bbd1b8 + w[47]);
    Round(a, b, c, d, e, f, g, h, 0x19a4c116b8d2d0c8 + w[48]);
    Round(h, a, b, c, d, e, f, g, 0x1e376c085141ab53 + w[49]);
    Round(g, h, a, b, c, d, e, f, 0x2748774cdf8eeb99 + w[50]);
    Round(f, g, h, a, b, c, d, e, 0x34b0bcb5e19b48a8 + w[51]);
    Round(e, f, g, h, a, b, c, d, 0x391c0cb3c5c95a63 + w[52]);
    Round(d, e, f, g, h, a, b, c, 0x4ed8aa4ae3418acb + w[53]);
    Round(c, d, e, f, g, h, a, b, 0x5b9cca4f7763e373 + w[54]);
    Round(b, c, d, e, f, g, h, a, 0x682e6ff3d6b2b8a3 + w[55]);
    Round(a, b, c, d, e, f, g, h, 0x748f82ee5defb2fc + w[56]);
    Round(h, a, b, c, d, e, f, g, 0x78a5636f43172f60 + w[57]);
    Round(g, h, a, b, c, d, e, f, 0x84c87814a1f0ab72 + w[58]);
    Round(f, g, h, a, b, c, d, e, 0x8cc702081a6439ec + w[59]);
    Round(e, f, g, h, a, b, c, d, 0x90befffa23631e28 + w[60]);
    Round(d, e, f, g, h, a, b, c, 0xa4506cebde82bde9 + w[61]);
    Round(c, d, e, f, g, h, a, b, 0xbef9a3f7b2c67915 + w[62]);
    Round(b, c, d, e, f, g, h, a, 0xc67178f2e372532b + w[63]);
    Round(a, b, c, d, e, f, g, h, 0xca273eceea26619c + w[64]);
    Round(h, a, b, c, d, e, f, g, 0xd186b8c721c0c207 + w[65]);
    Round(g, h, a, b, c, d, e, f, 0xeada7dd6cde0eb1e + w[66]);
    Round(f, g, h, a, b, c, d, e, 0xf57d4f7fee6ed178 + w[67]);
    Round(e, f, g, h, a, b, c, d, 0x06f067aa72176fba + w[68]);
    Round(d, e, f, g, h, a, b, c, 0x0a637dc5a2c898a6 + w[69]);
    Round(c, d, e, f, g, h, a, b, 0x113f9804bef90dae + w[70]);
    Round(b, c, d, e, f, g, h, a, 0x1b710b35131c471b + w[71]);
    Round(a, b, c, d, e, f, g, h, 0x28db77f523047d84 + w[72]);
    Round(h, a, b, c, d, e, f, g, 0x32caab7b40c72493 + w[73]);
    Round(g, h, a, b, c, d, e, f, 0x3c9ebe0a15c9bebc + w[74]);
    Round(f, g, h, a, b, c, d, e, 0x431d67c49c100d4c + w[75]);
    Round(e, f, g, h, a, b, c, d, 0x4cc5d4becb3e42b6 + w[76]);
    Round(d, e, f, g, h, a, b, c, 0x597f299cfc657e2a + w[77]);
    Round(c, d, e, f, g, h, a, b, 0x5fcb6fab3ad6faec + w[78]);
    Round(b, c, d, e, f, g, h, a, 0x6c44198c4a475817 + w[79]);

    AddWorkingVariables(state, a, b, c, d, e, f, g, h);
  }
}

}  // namespace enkripsi::sha512
