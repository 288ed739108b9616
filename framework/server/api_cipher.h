// The session cipher: AES-256 in ECB mode over units of 32 bytes, with a key shared by client and
// server. The key is a setting: ZEPHAPIKEY (64 hexadecimal digits) or the built-in default.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The environment variable that replaces the default key.
constexpr const char* ZEPH10API_KEY_VARIABLE = "ZEPHAPIKEY";

// Parses 64 hexadecimal digits (either case) into 32 key bytes; 0 when the text is malformed.
int ZEPH10APIKey_Parse(const char* text, uint8_t key[32]);
// The key in force: ZEPHAPIKEY when set, else the default. Returns 0 and leaves `error` set to a
// message (which never contains the key) when the variable is malformed.
int ZEPH10APIKey_FromEnvironment(uint8_t key[32], std::string* error);

// Both key schedules (encrypt and decrypt), built once. Never copied, never logged.
class ZEPH10APICipher {
public:
    ZEPH10APICipher();
    ~ZEPH10APICipher();
    ZEPH10APICipher(const ZEPH10APICipher&) = delete;
    ZEPH10APICipher& operator=(const ZEPH10APICipher&) = delete;

    // Builds the decryption then the encryption key schedule; 1 when both succeeded.
    int SetKey(const uint8_t key[32]);
    bool ready() const { return ready_; }

    // ZEPH10API_Encrypt: out = data zero-padded to a whole number of 32-byte units and
    // enciphered. 0 when size is 0 or the cipher fails.
    int Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const;
    // ZEPH10API_Decrypt: out = `size` bytes, the whole 32-byte units deciphered, the bytes of an
    // incomplete last unit left zero. 0 when size is 0 or the cipher fails.
    int Decrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const;

private:
    struct Contexts;
    std::unique_ptr<Contexts> contexts_;
    bool ready_ = false;
};

// The operations under their system names.
inline int ZEPH10API_Encrypt(const ZEPH10APICipher& cipher, const uint8_t* data, size_t size,
                             std::vector<uint8_t>& out) {
    return cipher.Encrypt(data, size, out);
}
inline int ZEPH10API_Decrypt(const ZEPH10APICipher& cipher, const uint8_t* data, size_t size,
                             std::vector<uint8_t>& out) {
    return cipher.Decrypt(data, size, out);
}
