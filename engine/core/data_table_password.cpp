// Table passwords: the digest stored in an encrypted table's header is the password's MD5 digest
// encrypted with that password's own key; the table keys its cipher with the session password that
// fits, asking the host for more passwords while it supplies them.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"

namespace qorvan {

TFileDigest TDataTable::GetDigestForPassword(const std::string& value) {
  for (;;) {
    if (const TDataPassword* password = Session().GetDataPassword(value)) {
      FDataPassword.Copy(*password);
      FHasPassword = true;
      TFileDigest digest = password->Digest().Bytes;
      DataEngine().Hooks().Encrypt(*password->Data(), digest.data(), digest.size());
      return digest;
    }
    if (!Session().AskForPassword())
      RaiseTableError(QORVAN_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::VerifyDigest(const TFileDigest& value) {
  TMD5Digest encrypted;
  encrypted.Bytes = value;
  for (;;) {
    if (const TDataPassword* password = Session().FindPasswordByDigest(encrypted)) {
      FDataPassword.Copy(*password);
      FHasPassword = true;
      return;
    }
    if (!Session().AskForPassword())
      RaiseTableError(QORVAN_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::EncryptBuffer(uint8_t* buffer, size_t size) {
  if (FHasPassword)
    DataEngine().Hooks().Encrypt(*FDataPassword.Data(), buffer, size);
}

void TDataTable::DecryptBuffer(uint8_t* buffer, size_t size) {
  if (FHasPassword)
    DataEngine().Hooks().Decrypt(*FDataPassword.Data(), buffer, size);
}

} // namespace qorvan
