#pragma once

// A table for the storage file tests: its transaction, change detection and cipher are steered by the
// test. The cipher is the engine's own (Blowfish keyed with the password's digest).

#include "engine/os/error_codes.h"
#include "engine/runtime/blowfish.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/md5.h"
#include "engine/storage/table_file_host.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorvan::test {

struct TestTable : TTableFileHost {
  bool inTransaction = false, writtenTo = false, strict = true, forceFlush = false, journals = false;
  std::string password; // empty: no password known
  std::optional<TBlowfishData> cipher;
  std::vector<std::pair<int64_t, int64_t>> announcedWrites; // offset, length, as BeforeFileWrite saw them

  // Encrypts with this password from now on.
  void UsePassword(const std::string& text) {
    password = text;
    const TMD5Digest digest = MD5String(text);
    cipher.emplace();
    BlowfishInit(*cipher, digest.Bytes.data(), digest.Bytes.size());
  }
  TFileDigest Digest() const { return MD5String(password).Bytes; }

  std::string TableName() const override { return "Stock"; }
  std::string DatabaseName() const override { return "Main"; }
  bool InTransaction() const override { return inTransaction; }
  bool WrittenTo() const override { return writtenTo; }
  void MarkWrittenTo() override { writtenTo = true; }
  bool ForceBufferFlush() const override { return forceFlush; }
  void BeforeFileWrite(TEngineFile&, int64_t offset, int64_t length) override {
    announcedWrites.emplace_back(offset, length);
  }
  bool JournalsFileWrites() const override { return journals; }
  bool StrictChangeDetection() const override { return strict; }
  void CheckTablePassword(const TFileDigest& digest) override {
    if (password.empty() || digest != Digest()) {
      TErrorContext context;
      context.TableName = TableName();
      RaiseError(QORVAN_NOTSUFFTABLERIGHTS, context);
    }
  }
  bool Encrypted() const override { return cipher.has_value(); }
  void EncryptBuffer(uint8_t* buffer, size_t size) override { BlowfishEncryptBuffer(*cipher, buffer, size); }
  void DecryptBuffer(uint8_t* buffer, size_t size) override { BlowfishDecryptBuffer(*cipher, buffer, size); }
};

} // namespace qorvan::test
