# Writes engine/runtime/blowfish_tables.cpp (then clang-format it):
#   python3 scripts/gen_blowfish_tables.py > engine/runtime/blowfish_tables.cpp
# hex digits of the fractional part of pi, via Machin's formula in fixed point
NW = 18 + 4*256
bits = NW*32 + 128
one = 1 << bits
def arctan_inv(x):
    total = term = one // x
    x2 = x*x; n = 1; sign = -1
    while term:
        term //= x2
        total += sign * (term // (2*n+1))
        sign = -sign; n += 1
    return total
pi = 16*arctan_inv(5) - 4*arctan_inv(239)
frac = pi - 3*one
words = []
for i in range(NW):
    shift = bits - 32*(i+1)
    words.append((frac >> shift) & 0xffffffff)
P = words[:18]; S = [words[18+256*k:18+256*(k+1)] for k in range(4)]
import sys
print(hex(P[0]), hex(P[17]), hex(S[0][0]), hex(S[3][255]), file=sys.stderr)
out = []
out.append('// Blowfish initial values: the P-array and the four S-boxes are the hexadecimal digits of the')
out.append('// fractional part of pi, in order (P first, then S-box 0 to 3). Generated, not hand-typed.')
out.append('')
out.append('#include "engine/runtime/blowfish_tables.h"')
out.append('')
out.append('namespace qorvan {')
out.append('')
def emit(name, ws):
    out.append(f'const uint32_t {name} = {{')
    for i in range(0, len(ws), 6):
        out.append('    ' + ', '.join(f'0x{w:08X}' for w in ws[i:i+6]) + ',')
    out.append('};')
emit('kBlowfishInitialP[kBlowfishRounds + 2]', P)
out.append('')
out.append('const uint32_t kBlowfishInitialS[4][256] = {')
for k in range(4):
    out.append('    {')
    for i in range(0, 256, 6):
        out.append('        ' + ', '.join(f'0x{w:08X}' for w in S[k][i:i+6]) + ',')
    out.append('    },')
out.append('};')
out.append('')
out.append('} // namespace qorvan')
print('\n'.join(out))
