// sha256_hex over the system's CNG (BCrypt) SHA-256.
#include <windows.h>
#include <bcrypt.h>

#include "update/sha256.h"

namespace tarvelle {

std::string sha256_hex(std::string_view bytes) {
  // A failure gives the empty text, which matches no announced digest, so it never passes a check.
  unsigned char digest[32] = {};
  std::string_view rest = bytes;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The hash object's memory is the provider's own to manage (no buffer given).
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return {};
  }
  bool ok = true;
  while (ok && !rest.empty()) {
    const ULONG chunk = rest.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(rest.size());
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())), chunk, 0));
    rest.remove_prefix(chunk);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return {};
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text(64, '0');
  for (unsigned i = 0; i < 32; ++i) {
    text[2 * i] = HEX[digest[i] >> 4];
    text[2 * i + 1] = HEX[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace tarvelle
