/* SPDX-License-Identifier: BSD-2-Clause
 * A plain C ICE2, written straight from the published definition of the cipher and sharing
 * nothing with the library: the yardstick the benchmark program sets the library's ICE paths
 * against. One block at a time, the round function as the definition states it (two 20-bit
 * expansions, salt, key, four S-box reads), the S-boxes computed as seventh powers in GF(2^8)
 * followed by the bit permutation, the key schedule one bit at a time. */
#ifndef ENKRIPSI_BENCH_ICE2_REFERENCE_H
#define ENKRIPSI_BENCH_ICE2_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 32 subkeys of three 20-bit words: k0 and k1 go into the left and right expansions, k2 is the
 * salt. */
typedef struct {
  uint32_t subkey[32][3];
} Ice2ReferenceKey;

/* Builds the shared S-box table; call once before anything else. */
void ice2_reference_build_sboxes(void);
/* The schedule of a 128-bit key. */
void ice2_reference_set_key(Ice2ReferenceKey* key, const uint8_t bytes[16]);
/* One block; in and out may be the same block. */
void ice2_reference_encrypt(const Ice2ReferenceKey* key, const uint8_t in[8], uint8_t out[8]);
/* 8-bit CFB encryption of size bytes with the feedback register in iv, which it advances. */
void ice2_reference_encrypt_cfb8(const Ice2ReferenceKey* key, uint8_t iv[8], const uint8_t* in,
                                 uint8_t* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
