/*
 * Turns a key of 64 hexadecimal digits into AES-256 ECB key schedules and applies them to 32-byte
 * units. The key comes from ZEPHAPIKEY or the built-in default through
 * ZEPH10APIKey_FromEnvironment. SetKey builds both OpenSSL contexts with padding off, and Encrypt
 * and Decrypt then reuse those contexts on every call without initialising them again. Encrypt
 * zero-pads its input up to whole units; Decrypt keeps the input's length and deciphers only its
 * whole units.
 */
#include "server/api_cipher.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

namespace {

// The key client and server use unless ZEPHAPIKEY names another.
const char kDefaultKey[] = "EA3360087816490A49DC0CA3F2E3FF246D1FB1AE6404CAFAD0D5B1D5AD7A9AAC";

// -1 marks any character that is not a hexadecimal digit, which makes the parse fail.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

constexpr size_t kUnit = 32;  // bytes enciphered together (two AES blocks)
}  // namespace

int ZEPH10APIKey_Parse(const char* text, uint8_t key[32]) {
    // Exactly 64 characters; null, shorter or longer text is refused before any byte is read.
    if (!text || std::strlen(text) != 64) return 0;
    uint8_t parsed[32];
    for (size_t i = 0; i < 32; ++i) {
        int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return 0;
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // The caller's key is written only after all 64 digits have parsed, so on failure it is left
    // as it was.
    std::memcpy(key, parsed, 32);
    return 1;
}

int ZEPH10APIKey_FromEnvironment(uint8_t key[32], std::string* error) {
    const char* value = std::getenv(ZEPH10API_KEY_VARIABLE);
    // An unset variable means the default key; a set but malformed one returns 0 below and does
    // not fall back to the default.
    if (!value) return ZEPH10APIKey_Parse(kDefaultKey, key);
    if (ZEPH10APIKey_Parse(value, key)) return 1;
    if (error)
        *error = std::string("Environment variable ") + ZEPH10API_KEY_VARIABLE +
                 " must hold 64 hexadecimal digits; encryption is not available";
    return 0;
}

struct ZEPH10APICipher::Contexts {
    CtxPtr encrypt;
    CtxPtr decrypt;
};

ZEPH10APICipher::ZEPH10APICipher() : contexts_(new Contexts) {}
ZEPH10APICipher::~ZEPH10APICipher() = default;

int ZEPH10APICipher::SetKey(const uint8_t key[32]) {
    // Cleared first: if either schedule fails, Encrypt and Decrypt return 0 until a later SetKey
    // succeeds.
    ready_ = false;
    CtxPtr dec(EVP_CIPHER_CTX_new());
    if (!dec || EVP_DecryptInit_ex(dec.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) != 1) return 0;
    // With padding off the output is exactly as long as the input, which must therefore be a whole
    // number of 16-byte blocks.
    EVP_CIPHER_CTX_set_padding(dec.get(), 0);
    CtxPtr enc(EVP_CIPHER_CTX_new());
    if (!enc || EVP_EncryptInit_ex(enc.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) != 1) return 0;
    EVP_CIPHER_CTX_set_padding(enc.get(), 0);
    // The contexts are replaced only once both schedules are built.
    contexts_->encrypt = std::move(enc);
    contexts_->decrypt = std::move(dec);
    ready_ = true;
    return 1;
}

// In ECB mode without padding every block stands alone, so one context serves every call.
int ZEPH10APICipher::Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const {
    if (!ready_ || size == 0 || !data) return 0;
    // Rounds up to the unit: 40 bytes become 64, with bytes 40 to 63 enciphered as zeros.
    size_t padded = (size + kUnit - 1) / kUnit * kUnit;
    std::vector<uint8_t> plain(padded, 0);
    std::memcpy(plain.data(), data, size);
    out.assign(padded, 0);
    int produced = 0;
    if (padded > static_cast<size_t>(INT32_MAX)) return 0;
    if (EVP_EncryptUpdate(contexts_->encrypt.get(), out.data(), &produced, plain.data(),
                          static_cast<int>(padded)) != 1 ||
        static_cast<size_t>(produced) != padded) {
        out.clear();
        return 0;
    }
    return 1;
}

int ZEPH10APICipher::Decrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const {
    if (!ready_ || size == 0 || !data) return 0;
    // Only whole units are deciphered: 40 bytes give a 40-byte result whose first 32 are
    // deciphered and whose last 8 stay zero.
    size_t whole = size / kUnit * kUnit;
    out.assign(size, 0);
    // Input shorter than one unit, such as 20 bytes, succeeds with 20 zero bytes and no cipher
    // call.
    if (whole == 0) return 1;
    if (whole > static_cast<size_t>(INT32_MAX)) return 0;
    int produced = 0;
    if (EVP_DecryptUpdate(contexts_->decrypt.get(), out.data(), &produced, data, static_cast<int>(whole)) != 1 ||
        static_cast<size_t>(produced) != whole) {
        out.clear();
        return 0;
    }
    return 1;
}
