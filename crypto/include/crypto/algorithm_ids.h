// SPDX-License-Identifier: BSD-2-Clause
// Numeric identifiers of the algorithms; stored by hosts, so the values never change.
#pragma once

#include <cstdint>

namespace enk::algorithm_ids {

inline constexpr std::int32_t kNone = -1;  // what the abstract bases answer
inline constexpr std::int32_t kIce2 = 22;
inline constexpr std::int32_t kSha512 = 30;

}  // namespace enk::algorithm_ids
