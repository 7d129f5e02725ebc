#pragma once

// The initial P-array and S-boxes of Blowfish (the hexadecimal digits of pi). Written by
// scripts/gen_blowfish_tables.py; read-only.

#include <cstdint>

namespace qorvan {

constexpr int kBlowfishRounds = 16;

extern const uint32_t kBlowfishInitialP[kBlowfishRounds + 2];
extern const uint32_t kBlowfishInitialS[4][256];

} // namespace qorvan
