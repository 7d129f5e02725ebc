#pragma once

// Lists of texts as the remote protocol carries them (a 4-byte count, then one value per text) and
// runs of flags. Both ends read and write them through these.

#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <array>
#include <string>
#include <vector>

namespace qorvan {

// Appends the list's texts; a count the body cannot hold (each text is at least its 4-byte length)
// is 15002, like any value that runs past the body.
inline void ReadTextList(TFrameReader& reader, std::vector<std::string>& list) {
  int32_t count = reader.Int32();
  if (count < 0 || count > reader.Remaining() / 4)
    RaiseError(QORVAN_UNCOMPRESS);
  list.reserve(list.size() + static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    list.push_back(reader.String());
}

// A run of flags (weekdays, months) travels as one value of one byte per flag.
template <size_t N> void PackFlagValue(TFrameBuilder& builder, const std::array<bool, N>& flags) {
  uint8_t bytes[N];
  for (size_t i = 0; i < N; ++i)
    bytes[i] = flags[i] ? 1 : 0;
  builder.Pack(bytes, N);
}

// 15002 for a value of another length.
template <size_t N> void ReadFlagValue(TFrameReader& reader, std::array<bool, N>& flags) {
  std::string_view bytes = reader.Next();
  if (bytes.size() != N)
    RaiseError(QORVAN_UNCOMPRESS);
  for (size_t i = 0; i < N; ++i)
    flags[i] = bytes[i] != 0;
}

inline void PackTextList(TFrameBuilder& builder, const std::vector<std::string>& list) {
  builder.PackInt32(static_cast<int32_t>(list.size()));
  for (const std::string& text : list)
    builder.PackString(text);
}

} // namespace qorvan
