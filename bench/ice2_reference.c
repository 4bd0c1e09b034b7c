/* SPDX-License-Identifier: BSD-2-Clause
 * See ice2_reference.h. Deliberately plain: this is what a programmer gets from the published
 * definition with no tuning, and the library's figures are read as ratios to it. */
#include "bench/ice2_reference.h"

/* Each modulus lies between 256 and 511, so bit 8 is set and one XOR in gf_multiply brings an
   overflowing value back below 256. */
static const uint32_t kModulus[4][4] = {
    {333, 313, 505, 369}, {379, 375, 319, 391}, {361, 445, 451, 397}, {397, 425, 395, 505}};
static const uint32_t kXor[4][4] = {{0x83, 0x85, 0x9B, 0xCD},
                                    {0xCC, 0xA7, 0xAD, 0x41},
                                    {0x4B, 0x2E, 0xD4, 0x33},
                                    {0xEA, 0xCB, 0x2E, 0x04}};
static const int kPermutation[32] = {0, 7, 10, 13, 19, 21, 24, 30, 3, 5, 8,  14, 16, 23, 26, 29,
                                     2, 4, 9,  15, 17, 22, 27, 28, 1, 6, 11, 12, 18, 20, 25, 31};
static const int kRotation[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

static uint32_t sbox[4][1024];

/* Shift-and-add without carries; a and b must be below 256. With a = 0x80, b = 2, m = 333,
   doubling a gives 256, reduced to 77, which is the result. */
static uint32_t gf_multiply(uint32_t a, uint32_t b, uint32_t m) {
  uint32_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a <<= 1;
    b >>= 1;
    if (a >= 256) a ^= m;
  }
  return r;
}

static uint32_t gf_power7(uint32_t x, uint32_t m) {
  uint32_t t;
  if (x == 0) return 0;
  /* The steps give x^2, x^3, x^6 and then x^7. */
  t = gf_multiply(x, x, m);
  t = gf_multiply(x, t, m);
  t = gf_multiply(t, t, m);
  return gf_multiply(x, t, m);
}

static uint32_t permute(uint32_t x) {
  uint32_t r = 0;
  int j;
  for (j = 0; j < 32; ++j) {
    if (x & ((uint32_t)1 << j)) r |= (uint32_t)1 << kPermutation[j];
  }
  return r;
}

void ice2_reference_build_sboxes(void) {
  uint32_t v;
  int b;
  for (v = 0; v < 1024; ++v) {
    /* The middle eight bits pick the column, the outer two the row: v = 0x201 gives column 0, row
       3. */
    const uint32_t column = (v >> 1) & 0xFF;
    const uint32_t row = ((v >> 8) & 2) | (v & 1);
    for (b = 0; b < 4; ++b) {
      /* Each box gets its own byte before the bits are permuted. As kPermutation is one-to-one,
         the four tables never share an output bit, and round_function can join them with OR. */
      sbox[b][v] = permute(gf_power7(column ^ kXor[b][row], kModulus[b][row]) << (24 - 8 * b));
    }
  }
}

/* Eight subkeys from first on; words carry over to the next call. */
static void build_subkeys(Ice2ReferenceKey* key, uint16_t w[4], int first, const int* rotation) {
  int m, t, k;
  for (m = 0; m < 8; ++m) {
    uint32_t* s = key->subkey[first + m];
    s[0] = s[1] = s[2] = 0;
    /* Fifteen passes of four bits deal 60 bits in turn to three words, 20 to each. */
    for (t = 0; t < 15; ++t) {
      uint32_t* target = &s[t % 3];
      for (k = 0; k < 4; ++k) {
        uint16_t* word = &w[(rotation[m] + k) % 4];
        /* The low bit goes to the subkey and its complement re-enters at the top: 0x0001 yields 1
           and becomes 0x0000, which next yields 0 and becomes 0x8000. */
        const uint32_t bit = *word & 1u;
        *target = (*target << 1) | bit;
        *word = (uint16_t)((*word >> 1) | ((bit ^ 1u) << 15));
      }
    }
  }
}

void ice2_reference_set_key(Ice2ReferenceKey* key, const uint8_t bytes[16]) {
  int i, j;
  for (i = 0; i < 2; ++i) {
    uint16_t w[4];
    for (j = 0; j < 4; ++j)
      w[3 - j] = (uint16_t)(bytes[8 * i + 2 * j] << 8 | bytes[8 * i + 2 * j + 1]);
    /* Key bytes 0-7 fill subkeys 0-7 and then 24-31; bytes 8-15 fill 8-15 and then 16-23. The
       second call needs w as the first left it. */
    build_subkeys(key, w, 8 * i, kRotation);
    build_subkeys(key, w, 32 - 8 - 8 * i, kRotation + 8);
  }
}

static uint32_t round_function(uint32_t x, const uint32_t* k) {
  /* The ten-bit groups overlap by two bits: left takes bits 16-25 and 24-31 wrapping round to 0-1,
     right takes 0-9 and 8-17. */
  const uint32_t left = ((x >> 16) & 0x3FF) | (((x >> 14) | (x << 18)) & 0xFFC00);
  const uint32_t right = (x & 0x3FF) | ((x << 2) & 0xFFC00);
  /* XORing this into both halves swaps left and right wherever the salt bit is 1. */
  const uint32_t salt = k[2] & (left ^ right);
  const uint32_t el = left ^ salt ^ k[0];
  const uint32_t er = right ^ salt ^ k[1];
  return sbox[0][el >> 10] | sbox[1][el & 0x3FF] | sbox[2][er >> 10] | sbox[3][er & 0x3FF];
}

void ice2_reference_encrypt(const Ice2ReferenceKey* key, const uint8_t in[8], uint8_t out[8]) {
  uint32_t l = (uint32_t)in[0] << 24 | (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3];
  uint32_t r = (uint32_t)in[4] << 24 | (uint32_t)in[5] << 16 | (uint32_t)in[6] << 8 | in[7];
  int i;
  /* Two rounds per pass let l and r trade roles without a swap, so r is written out first below. */
  for (i = 0; i < 32; i += 2) {
    l ^= round_function(r, key->subkey[i]);
    r ^= round_function(l, key->subkey[i + 1]);
  }
  for (i = 0; i < 4; ++i) {
    out[3 - i] = (uint8_t)(r >> (8 * i));
    out[7 - i] = (uint8_t)(l >> (8 * i));
  }
}

void ice2_reference_encrypt_cfb8(const Ice2ReferenceKey* key, uint8_t iv[8], const uint8_t* in,
                                 uint8_t* out, size_t size) {
  size_t i;
  int j;
  for (i = 0; i < size; ++i) {
    uint8_t k[8];
    ice2_reference_encrypt(key, iv, k);
    out[i] = (uint8_t)(in[i] ^ k[0]);
    /* The ciphertext byte enters the register after the shift, so the next byte's keystream
       depends on it. */
    for (j = 0; j < 7; ++j) iv[j] = iv[j + 1];
    iv[7] = out[i];
  }
}
