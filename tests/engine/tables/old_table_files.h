#pragma once

// Tables in the layouts of versions 0 to 5 of the file format, written byte by byte, for the tests of
// the version upgrade (the table layer's and the SQL statement's).

#include "engine/core/data_engine.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorvan::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void PutShort(Bytes& bytes, size_t at, size_t width, const std::string& text) {
  PutShortString(bytes.data() + at, width, text);
}

constexpr int kStopWords = 400;

inline std::string Memo() {
  std::string memo;
  for (int i = 0; i < 50; ++i)
    memo += static_cast<char>('a' + i % 26);
  return memo;
}

inline std::string StopWord(int i) {
  char word[16];
  std::snprintf(word, sizeof word, "palavra%03d", i);
  return word;
}

// An old table "estoque": ID (auto-increment), Codigo (string 10, upper case from 2.00 on), Preco (BCD,
// 2 decimals), Obs (memo), Quando (timestamp, default "now"), recordhash (integer, a reserved name now),
// Taxa (float, minimum "2.50"). Records: 1 active (C3, 12.34, a 50-byte memo over two blocks), 2
// deleted, 3 active (A1, no price, no memo), 4 active (B2, -0.5, memo "curto"). Indexes: the primary
// on ID (automatic in 1.08) and the unique PorCodigo; in 3.00 full-text parameters of 400 stop words
// on a chain of two pages (old pages 3 then 1).
struct OldTable {
  uint8_t version;
  int blockSize; // 60 is rounded up to 64 by the upgrade
  Bytes data, index, blobs;
  // Field offsets in the old record.
  uint16_t id = 9, codigo, preco, obs, quando, hash, taxa, length;

  explicit OldTable(uint8_t v, int blocks = 64) : version(v), blockSize(blocks) {
    codigo = id + 4;
    preco = codigo + 12;
    obs = preco + (v < 5 ? 9 : 35);
    quando = obs + (v < 4 ? 5 : 9);
    hash = quando + 9;
    taxa = hash + 5;
    length = taxa + 9 + 3; // three bytes the old format left unused
    BuildData();
    BuildIndex();
    BuildBlobs();
  }

  // Writes the table's data, index and BLOB files: `base` and the engine's extension for each.
  void WriteFiles(const std::string& base) const {
    const TDataEngine& engine = DataEngine();
    WriteFile(base + engine.DataExtension, data);
    WriteFile(base + engine.IndexExtension, index);
    WriteFile(base + engine.BlobExtension, blobs);
  }

  bool LongForm() const { return version >= 3; }
  int32_t BlockLink(int n) const { return n == 0 ? 0 : version < 5 ? 512 + (n - 1) * blockSize : n; }

  void Field(Bytes& out, size_t at, uint16_t number, const std::string& name, uint8_t type, uint8_t subType,
             uint8_t len, uint8_t decimals, uint16_t offset, const std::string& minimum = "",
             const std::string& deflt = "", uint8_t charCase = 0) {
    const bool l = LongForm();
    PutFixed16(out.data() + at, number);
    PutShort(out, at + 2, 31, name);
    PutShort(out, at + 33, 51, "campo " + name);
    out[at + 84] = type;
    out[at + 85] = subType;
    out[at + 86] = len;
    out[at + 87] = decimals;
    if (l)
      out[at + 89] = decimals;
    PutFixed16(out.data() + at + (l ? 90 : 88), offset);
    if (l)
      out[at + 93] = charCase;
    PutShort(out, at + (l ? 94 : 92), 51, minimum);
    PutShort(out, at + (l ? 196 : 194), 51, deflt);
  }

  void Record(Bytes& out, size_t at, int number, uint8_t status, int32_t idValue, const std::string& code,
              int64_t oldPrice, TCurrency price, int memoBlock, int32_t signature, int32_t hashValue) {
    out[at] = status;
    PutInt32(out.data() + at + 1, status == 0 ? number : 0);
    PutInt32(out.data() + at + 5, number);
    PutInt32(out.data() + at + id, idValue);
    out[at + codigo] = 1;
    std::memcpy(out.data() + at + codigo + 1, code.data(), code.size());
    if (price != 0) {
      out[at + preco] = 1;
      if (version < 5)
        PutInt64(out.data() + at + preco + 1, oldPrice);
      else
        CurrencyToBcd(price, 2, out.data() + at + preco + 1);
    }
    if (memoBlock != 0) {
      out[at + obs] = 1;
      PutInt32(out.data() + at + obs + 1, BlockLink(memoBlock));
      if (version >= 4)
        PutInt32(out.data() + at + obs + 5, signature);
    }
    out[at + quando] = 1;
    PutDouble(out.data() + at + quando + 1, 63840000000000.0 + number);
    out[at + hash] = 1;
    PutInt32(out.data() + at + hash + 1, hashValue);
    out[at + taxa] = 1;
    PutDouble(out.data() + at + taxa + 1, 2.5 + number);
  }

  void BuildData() {
    const size_t defSize = LongForm() ? 768 : 265;
    data.assign(127 + 7 * defSize + 4 * length, 0);
    uint8_t* h = data.data();
    PutInt32(h + 0, 7);
    PutInt32(h + 4, blockSize);
    h[8] = version;
    PutInt32(h + 9, 2);  // next free record: the deleted second one
    PutInt32(h + 13, 5); // next ending record
    PutInt32(h + 17, 4); // last record ID
    PutFixed16(h + 21, length);
    PutFixed16(h + 23, 7);
    PutFixed16(h + 25, 1);
    PutDouble(h + 27, 45000.25);
    PutShort(data, 35, 51, "Estoque antigo");
    PutFixed16(h + 107, 3);
    PutFixed16(h + 109, 1);
    PutInt32(h + 112, 2); // last BLOB signature, kept from 2.00 on
    size_t at = 127;
    Field(data, at, 1, "ID", dtInteger, stAutoInc, 0, 0, id);
    Field(data, at += defSize, 2, "Codigo", dtString, stPlain, 10, 0, codigo, "", "", 1);
    Field(data, at += defSize, 3, "Preco", dtBcd, stPlain, 20, 2, preco);
    Field(data, at += defSize, 4, "Obs", dtBlob, 7 /* a subtype no longer known */, 0, 0, obs);
    Field(data, at += defSize, 5, "Quando", dtTimeStamp, stPlain, 0, 0, quando, "", "now");
    Field(data, at += defSize, 6, "recordhash", dtInteger, stPlain, 0, 0, hash);
    Field(data, at += defSize, 7, "Taxa", dtFloat, stPlain, 0, 0, taxa, "2.50");
    at = 127 + 7 * defSize;
    Record(data, at, 1, 0, 1, "C3", 12342, 123400, 1, 1, 111);
    Record(data, at + length, 2, 1, 2, "ZZ", 0, 0, 0, 0, 222);
    Record(data, at + 2 * length, 3, 0, 3, "A1", 0, 0, 0, 0, 333);
    Record(data, at + 3 * length, 4, 0, 4, "B2", -51, -5000, 3, 2, 444);
  }

  void IndexDefinition(size_t at, const std::string& name, uint16_t keySize, bool unique, uint16_t field) {
    const bool l = LongForm();
    PutShort(index, at, 31, name);
    if (l)
      PutFixed16(index.data() + at + 31, keySize);
    else
      index[at + 31] = static_cast<uint8_t>(keySize);
    index[at + (l ? 35 : 34)] = unique ? 1 : 0;
    if (l)
      index[at + 36] = 1; // key compression
    index[at + (l ? 37 : 35)] = 1;
    PutFixed16(index.data() + at + (l ? 54 : 36), field);
  }

  void BuildIndex() {
    const size_t headerSize = LongForm() ? 4096 : 2560, defSize = LongForm() ? 120 : 76;
    index.assign(version == 5 ? 4 * 4096 : headerSize, 0);
    PutInt32(index.data(), 9);
    index[13] = 1;
    IndexDefinition(14, "", 5, true, 1);
    IndexDefinition(14 + defSize, "PorCodigo", 12, true, 2);
    if (version == 3)
      index[3978] = 1; // the automatic primary index
    if (version != 5)
      return;
    PutInt32(index.data() + 3950, 3);
    // The parameter stream, no item split over two pages: old page 3, then old page 1.
    Bytes stream;
    auto put32 = [&](int32_t v) {
      uint8_t b[4];
      PutInt32(b, v);
      stream.insert(stream.end(), b, b + 4);
    };
    std::vector<Bytes> items;
    auto item = [&](const Bytes& b) { items.push_back(b); };
    auto int32Item = [&](int32_t v) {
      stream.clear();
      put32(v);
      item(stream);
    };
    int32Item(kStopWords);
    for (int i = 0; i < kStopWords; ++i) {
      int32Item(10);
      const std::string w = StopWord(i);
      item(Bytes(w.begin(), w.end()));
    }
    for (int set = 0; set < 2; ++set) {
      int32Item(32);
      Bytes bits(32, 0);
      bits[set == 0 ? 4 : 6] = 0x01; // a space (32) / a zero (48)
      item(bits);
    }
    const size_t area = 4096 - 13;
    const int pages[2] = {3, 1};
    int page = 0;
    size_t pos = 0;
    for (const Bytes& b : items) {
      if (pos + b.size() > area) {
        ++page;
        pos = 0;
      }
      std::memcpy(index.data() + pages[page] * 4096 + 13 + pos, b.data(), b.size());
      pos += b.size();
    }
    EXPECT_EQ(page, 1);
    index[3 * 4096] = 4;
    PutInt32(index.data() + 3 * 4096 + 7, 1);
    index[1 * 4096] = 4;
    index[2 * 4096] = 2; // an old tree page the upgrade does not copy
    PutInt32(index.data() + 2 * 4096 + 7, 3);
  }

  void Block(int n, int prev, int next, uint16_t len, int32_t signature, int32_t total,
             const std::string& bytes) {
    uint8_t* b = blobs.data() + 512 + (n - 1) * blockSize;
    PutInt32(b, BlockLink(prev));
    PutInt32(b + 4, BlockLink(next));
    PutFixed16(b + 8, len);
    PutInt32(b + 10, signature);
    PutInt32(b + 14, total);
    std::memcpy(b + 18, bytes.data(), bytes.size());
  }

  void BuildBlobs() {
    blobs.assign(512 + 3 * blockSize, 0);
    PutInt32(blobs.data(), 5);
    PutInt32(blobs.data() + 25, 0);
    PutInt32(blobs.data() + 29, BlockLink(4));
    const std::string memo = Memo();
    // Before 2.00 the blocks carried no signature of the record.
    const size_t area = static_cast<size_t>(blockSize - 18);
    Block(1, 0, 2, static_cast<uint16_t>(area), version >= 4 ? 1 : 0, 50, memo.substr(0, area));
    Block(2, 1, 0, static_cast<uint16_t>(50 - area), 0, 0, memo.substr(area));
    Block(3, 0, 0, 5, version >= 4 ? 2 : 0, 5, "curto");
  }
};

} // namespace qorvan::test
