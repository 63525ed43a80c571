// sha256_hex over OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "update/sha256.h"

namespace tarvelle {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    return {};  // matches no announced digest, so a failure here can never pass a check
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text(64, '0');
  for (unsigned int i = 0; i < 32; ++i) {
    text[2 * i] = HEX[digest[i] >> 4];
    text[2 * i + 1] = HEX[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace tarvelle
