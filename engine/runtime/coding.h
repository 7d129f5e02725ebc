#pragma once

// Little-endian encoding of fixed-size integers and floats into byte buffers. Every file layout and
// wire frame is read and written field by field through these, never by casting a struct.

#include <cstdint>
#include <cstring>
#include <string>

namespace qorvan {

inline void PutFixed16(uint8_t* dst, uint16_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutFixed32(uint8_t* dst, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    dst[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutFixed64(uint8_t* dst, uint64_t value) {
  for (int i = 0; i < 8; ++i)
    dst[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t GetFixed16(const uint8_t* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

inline uint32_t GetFixed32(const uint8_t* src) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | src[i];
  return value;
}

inline uint64_t GetFixed64(const uint8_t* src) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | src[i];
  return value;
}

inline void PutInt16(uint8_t* dst, int16_t value) {
  PutFixed16(dst, static_cast<uint16_t>(value));
}
inline void PutInt32(uint8_t* dst, int32_t value) {
  PutFixed32(dst, static_cast<uint32_t>(value));
}
inline void PutInt64(uint8_t* dst, int64_t value) {
  PutFixed64(dst, static_cast<uint64_t>(value));
}
inline int16_t GetInt16(const uint8_t* src) {
  return static_cast<int16_t>(GetFixed16(src));
}
inline int32_t GetInt32(const uint8_t* src) {
  return static_cast<int32_t>(GetFixed32(src));
}
inline int64_t GetInt64(const uint8_t* src) {
  return static_cast<int64_t>(GetFixed64(src));
}

inline void PutDouble(uint8_t* dst, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutFixed64(dst, bits);
}

inline double GetDouble(const uint8_t* src) {
  uint64_t bits = GetFixed64(src);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A zero-terminated text stored in a fixed field of `size` bytes: at most size - 1 characters are
// written and the rest of the field is zeroed.
inline void PutFixedString(uint8_t* dst, size_t size, const std::string& text) {
  std::memset(dst, 0, size);
  if (size == 0)
    return;
  std::memcpy(dst, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

// Reads a zero-terminated text from a fixed field; never reads past `size` bytes.
inline std::string GetFixedString(const uint8_t* src, size_t size) {
  const void* end = std::memchr(src, 0, size);
  return std::string(reinterpret_cast<const char*>(src), end ? static_cast<const uint8_t*>(end) - src : size);
}

// A short string in a field of `width` bytes: one length byte, then up to width - 1 characters; the
// rest of the field is zeroed. Longer texts are cut.
inline void PutShortString(uint8_t* dst, size_t width, const std::string& text) {
  std::memset(dst, 0, width);
  if (width == 0)
    return;
  size_t length = text.size();
  if (length > width - 1)
    length = width - 1;
  if (length > 255)
    length = 255;
  dst[0] = static_cast<uint8_t>(length);
  std::memcpy(dst + 1, text.data(), length);
}

// Reads a short string from a field of `width` bytes. A length byte larger than the field (a damaged
// file) is cut to the field, so the read never leaves it.
inline std::string GetShortString(const uint8_t* src, size_t width) {
  if (width == 0)
    return std::string();
  size_t length = src[0];
  if (length > width - 1)
    length = width - 1;
  return std::string(reinterpret_cast<const char*>(src + 1), length);
}

} // namespace qorvan
