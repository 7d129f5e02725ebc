// Table passwords: the digest stored in an encrypted table's header is the password's MD5 digest
// encrypted with that password's own key; the table keys its cipher with the password that fits.

#include "engine/core/data_engine.h"
#include "engine/core/data_session_host.h"
#include "engine/core/data_table.h"
#include "engine/core/error_codes.h"
#include "engine/core/md5.h"

namespace qorvan {

void TDataTable::KeyCipher(const std::string& password) {
  const TMD5Digest digest = MD5String(password);
  FCipher = DataEngine().Hooks().CryptoInit(digest.Bytes.data(), digest.Bytes.size());
  FDataPassword = password;
}

TFileDigest TDataTable::GetDigestForPassword(const std::string& value) {
  for (;;) {
    if (Session().CheckForPassword(value)) {
      KeyCipher(value);
      TFileDigest digest = MD5String(value).Bytes;
      DataEngine().Hooks().Encrypt(*FCipher, digest.data(), digest.size());
      return digest;
    }
    if (!Session().AskForPassword())
      RaiseTableError(QORVAN_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::VerifyDigest(const TFileDigest& value) {
  for (;;) {
    std::string password;
    if (Session().FindPasswordByDigest(value, password)) {
      KeyCipher(password);
      return;
    }
    if (!Session().AskForPassword())
      RaiseTableError(QORVAN_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::EncryptBuffer(uint8_t* buffer, size_t size) {
  if (FCipher)
    DataEngine().Hooks().Encrypt(*FCipher, buffer, size);
}

void TDataTable::DecryptBuffer(uint8_t* buffer, size_t size) {
  if (FCipher)
    DataEngine().Hooks().Decrypt(*FCipher, buffer, size);
}

} // namespace qorvan
