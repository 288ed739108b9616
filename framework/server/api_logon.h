// Logon to the Spoolmark Server: the Logon request with the password digest (or the password in
// plain text), the greeting with the previous logon and the server's name, and the optional
// inheritance of another user's access. Kerberos single sign-on is ZEPH10API_KerberosSSO.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZEPH10APIControl;

// Bytes of the Logon request payload and offsets of its fields.
struct ZEPH10LogonLayout {
    static constexpr size_t kSize = 620;
    static constexpr size_t kProgram = 4;
    static constexpr size_t kProtocolVersion = 6;
    static constexpr size_t kTimeZone = 7;
    static constexpr size_t kUserId = 8, kUserIdWidth = 16;
    static constexpr size_t kPassword = 24, kPasswordWidth = 16;
    static constexpr size_t kLogonFlags = 40;
    static constexpr size_t kPrincipal = 44, kPrincipalWidth = 320;
    static constexpr size_t kPlainPassword = 364, kPlainPasswordWidth = 256;
    static constexpr uint32_t kPlainPasswordFlag = 0x20;
};

// The Inherit-Access request payload: the other user's id.
struct ZEPH10InheritAccessLayout {
    static constexpr size_t kUserId = 0, kUserIdWidth = 16;
    static constexpr size_t kSize = 16;
};

// Offsets in the user record of the Logon reply and in the ID-Server record.
struct ZEPH10UserRecordLayout {
    static constexpr size_t kPreviousLogonTime = 0;
    static constexpr size_t kPreviousLogonAddress = 8;
    static constexpr size_t kAccessFlags = 16;
    static constexpr size_t kInheritByte = 17;
    static constexpr uint8_t kInheritBit = 0x08;
};
struct ZEPH10ServerIdentityLayout {
    static constexpr size_t kName = 20, kNameWidth = 20;
    static constexpr size_t kStartTime = 420;
    static constexpr size_t kVersion = 424, kVersionWidth = 100;
};

// 0 logged on; otherwise the failing return code (121 when single sign-on failed). With a
// 64-byte buffer, the user record of the reply is copied into it.
int ZEPH10API_Logon(ZEPH10APIControl& control, const char* user, const char* password, uint16_t program,
                    uint8_t* userRecord);
// 16 bytes in a static buffer: the bytes a 32-digit upper-case hexadecimal text spells, else the
// MD5 digest of the text.
const uint8_t* ZEPH10API_HashPassword(const char* text);
// 1 authenticated, 0 not: Kerberos single sign-on through GSSAPI (server/kerberos_sso.h).
int ZEPH10API_KerberosSSO(ZEPH10APIControl& control, const char* target);
// The time-zone byte of the Logon request: the local standard offset in tens of minutes, east
// positive, truncated toward zero; 0 for a zone without daylight-saving rules.
int8_t ZEPH10API_TimeZoneByte();
