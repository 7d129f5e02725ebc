/*
 * Checks the Blowfish cipher against known vectors, first on single independent blocks, then
 * chained, then through the helpers that process a whole buffer in place. A TBlowfishData carries
 * the key schedule together with the chain value, so it must be initialised before use, and each
 * chained call depends on the calls before it. Resetting puts the chain back to its start without
 * setting the key again, which is what lets the same object decrypt what it has just encrypted.
 * Bytes are compared as hex text so that a failure prints readable blocks.
 */
#include "engine/runtime/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/md5.h"

namespace qorvan {
namespace blowfish_test {

// Reads two digits per byte, so "4EF9" gives 0x4E, 0xF9. A single digit left at the end is
// ignored, and an empty string gives no bytes.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes the high half of each byte first and uses upper case, because the results are compared as
// text with the upper-case tables: 0x4E must become "4E", not "4e".
std::string ToHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// One vector, with each field written as 16 hex digits for 8 bytes. The cipher text is compared as
// a string, so it must stay in upper case.
struct EcbCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The published electronic-codebook test vectors (8-byte keys).
const EcbCase kEcbCases[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(Blowfish, StandardEcbVectorsEncryptAndDecrypt) {
  // One object serves all the vectors, so each BlowfishInit must replace the whole key schedule;
  // anything left of the previous key would spoil the next result.
  TBlowfishData data;
  for (const EcbCase& c : kEcbCases) {
    SCOPED_TRACE(std::string("key ") + c.key + " plain " + c.plain);
    const std::vector<uint8_t> key = FromHex(c.key);
    const std::vector<uint8_t> plain = FromHex(c.plain);
    BlowfishInit(data, key.data(), key.size());
    uint8_t block[8];
    BlowfishEncryptBlock(data, plain.data(), block);
    EXPECT_EQ(ToHex(block, 8), c.cipher);
    // Input and output are the same block here, so the decryption must read its input before it
    // overwrites it.
    BlowfishDecryptBlock(data, block, block);
    EXPECT_EQ(ToHex(block, 8), c.plain);
  }
}

// Keys of 1 to 24 bytes (prefixes of one key): the key is used cyclically whatever its length.
TEST(Blowfish, KeysOfEveryLengthAreUsedCyclically) {
  // Entry length - 1 belongs to the key made of the first length bytes, so this table needs as
  // many entries as the key below has bytes, 24.
  const char* kExpected[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  const std::vector<uint8_t> key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const std::vector<uint8_t> plain = FromHex("FEDCBA9876543210");
  TBlowfishData data;
  for (size_t length = 1; length <= key.size(); ++length) {
    // With length 3 the schedule is fed F0 E1 D2 F0 E1 D2 and so on, starting again whenever the
    // key runs out.
    BlowfishInit(data, key.data(), length);
    uint8_t block[8];
    BlowfishEncryptBlock(data, plain.data(), block);
    EXPECT_EQ(ToHex(block, 8), kExpected[length - 1]) << "key length " << length;
  }
}

// Both halves of a missing key are refused: a valid pointer with length 0, and a null pointer with
// a non-zero length. Repeating an empty key would have no byte to take.
TEST(Blowfish, EmptyKeyIsRefused) {
  TBlowfishData data;
  const uint8_t key[1] = {1};
  EXPECT_THROW(BlowfishInit(data, key, 0), std::invalid_argument);
  EXPECT_THROW(BlowfishInit(data, nullptr, 4), std::invalid_argument);
}

// The published chaining-mode vector, block by block and in place, then back after a reset.
TEST(Blowfish, ChainingVectorAndInPlaceRoundTrip) {
  const std::vector<uint8_t> key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const std::vector<uint8_t> iv = FromHex("FEDCBA9876543210");
  // The text has 28 characters, so the last 4 of the 32 bytes stay zero and pad it to four whole
  // blocks. The terminating zero is not copied, but would be the same byte.
  std::vector<uint8_t> buffer(32, 0);
  const char* text = "7654321 Now is the time for ";
  std::memcpy(buffer.data(), text, std::strlen(text));
  const std::vector<uint8_t> plain = buffer;

  TBlowfishData data;
  BlowfishInit(data, key.data(), key.size(), iv.data());
  for (size_t i = 0; i < buffer.size(); i += 8)
    BlowfishEncryptCBC(data, &buffer[i], &buffer[i]);
  EXPECT_EQ(ToHex(buffer.data(), buffer.size()),
            "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

  // After the encryption the chain holds the last cipher block. Without the reset the first block
  // would be XORed with that instead of the initial vector and would come out wrong.
  BlowfishReset(data);
  for (size_t i = 0; i < buffer.size(); i += 8)
    BlowfishDecryptCBC(data, &buffer[i], &buffer[i]);
  EXPECT_EQ(buffer, plain);
}

// Chaining XORs the plain block with the chain before encrypting. With a chain of zeros that
// changes nothing, so the first chained block must equal the plain block encryption under the same
// key.
TEST(Blowfish, WithoutInitialChainTheChainStartsAtZero) {
  const TMD5Digest key = MD5String("senha");
  TBlowfishData chained, plain;
  BlowfishInit(chained, key.data(), key.Bytes.size());
  BlowfishInit(plain, key.data(), key.Bytes.size());
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t viaChain[8], viaEcb[8];
  BlowfishEncryptCBC(chained, block, viaChain);
  BlowfishEncryptBlock(plain, block, viaEcb);
  EXPECT_EQ(ToHex(viaChain, 8), ToHex(viaEcb, 8));
}

// A buffer is its own message: whole blocks change, a tail under 8 bytes stays plain, the chain is
// reset afterwards so equal buffers encrypt equally, and decryption restores it.
TEST(Blowfish, BufferHelpersKeepTheTailAndResetTheChain) {
  const TMD5Digest key = MD5String("QORVAN");
  TBlowfishData data;
  BlowfishInit(data, key.data(), key.Bytes.size());

  // 20 bytes are two whole blocks and a tail of 4, so bytes 16 to 19 must come through unchanged.
  std::vector<uint8_t> original(20);
  for (size_t i = 0; i < original.size(); ++i)
    original[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> first = original;
  BlowfishEncryptBuffer(data, first.data(), first.size());
  EXPECT_NE(std::memcmp(first.data(), original.data(), 8), 0);
  EXPECT_NE(std::memcmp(first.data() + 8, original.data() + 8, 8), 0);
  EXPECT_EQ(std::memcmp(first.data() + 16, original.data() + 16, 4), 0);

  // The same object is used again without a reset here; the results can only match if the first
  // call left the chain at its start.
  std::vector<uint8_t> second = original;
  BlowfishEncryptBuffer(data, second.data(), second.size());
  EXPECT_EQ(first, second);

  // Chaining: equal plain blocks give different cipher blocks.
  std::vector<uint8_t> twins(16, 0x55);
  BlowfishEncryptBuffer(data, twins.data(), twins.size());
  EXPECT_NE(std::memcmp(twins.data(), twins.data() + 8, 8), 0);

  // Two other buffers were encrypted since first was, and it still decrypts, because no call
  // leaves its chain behind for the next.
  BlowfishDecryptBuffer(data, first.data(), first.size());
  EXPECT_EQ(first, original);

  // Seven bytes hold no whole block, so the entire buffer counts as tail and stays as it is.
  std::vector<uint8_t> shortBuffer = {9, 8, 7, 6, 5, 4, 3};
  const std::vector<uint8_t> shortCopy = shortBuffer;
  BlowfishEncryptBuffer(data, shortBuffer.data(), shortBuffer.size());
  EXPECT_EQ(shortBuffer, shortCopy);
}

} // namespace blowfish_test
} // namespace qorvan
