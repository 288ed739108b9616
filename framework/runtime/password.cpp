/*
 * Gets a logon's password into a caller's 1024-byte buffer from the logon string, a prompt or a
 * password file, logging each step. When the file cannot be read, it tells the operator the ways
 * to give one.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/password_source.h"
#include "runtime/process_hooks.h"
#include "runtime/program.h"
#include "text/format.h"

namespace {
// Retries after a signal and after a partial write; any other failure drops the rest of the text
// silently.
void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// Reads a password without echo, one key at a time, writing "*" for each key. The prompt and the
// stars go to the terminal (else standard error), never to standard output, which may be the
// program's result file.
void promptWithoutEcho(char* buffer) {
    // The controlling terminal is used even when standard input or standard error are redirected;
    // without one, the prompt falls back to those streams.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;
    writeAll(out, "Password:\r\n", 11);
    termios saved{};
    bool raw = tcgetattr(in, &saved) == 0;
    if (raw) {
        termios quiet = saved;
        // Echo and line editing go off so each key arrives alone; with ICRNL off, Enter arrives as
        // '\r', which ends the loop below.
        quiet.c_lflag &= tcflag_t(~(ECHO | ICANON));
        quiet.c_iflag &= tcflag_t(~ICRNL);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        // Should the run be interrupted at the prompt, the interrupt handler puts echo back.
        OBQInterrupt_KeepTerminal(in, saved);
        tcsetattr(in, TCSAFLUSH, &quiet);
    }
    size_t length = 0;
    // At most 1023 keys are kept, leaving the last byte for the terminator; keys typed beyond that
    // are discarded when TCSAFLUSH puts the modes back.
    while (length < 1023) {
        char key;
        ssize_t n = read(in, &key, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error ends the password as Enter does, keeping what was typed.
        if (n <= 0 || key == '\r' || key == '\n') break;
        buffer[length++] = key;
        writeAll(out, "*", 1);
    }
    buffer[length] = '\0';
    if (raw) {
        tcsetattr(in, TCSAFLUSH, &saved);
        OBQInterrupt_ReleaseTerminal();
    }
    writeAll(out, "\n", 1);
    if (tty >= 0) close(tty);
}
}  // namespace

void OBQProgram::TellWaysToGivePassword(const std::string& user, const std::string& path) {
    if (flags & OBQPROG_HIDE_PASSWORD_SOURCE) {
        // The proxy user's password: its ways are those of the proxy's own logon string.
        Message(OBQ_ERROR, 1, "No password for the proxy user %s: the password file ZEPHSERVERPROXY names cannot be "
                              "read; give it as user:-PASSWORD@host:port, user:+@host:port (prompt) or "
                              "user:FILE@host:port",
                user.c_str());
        return;
    }
    const std::string file = path.empty() ? "the password file named in -S" : "the password file " + path;
    Message(OBQ_ERROR, 1, "No password for user %s: %s cannot be read; give it inline (-S %s:-PASSWORD@host), in a "
                          "file named %s in the directory ZEPHPWPATH names, at a prompt (-S %s:+@host) or in a file "
                          "(-S %s:FILE@host)",
            user.c_str(), file.c_str(), user.c_str(), user.c_str(), user.c_str(), user.c_str());
}

const char* OBQProgram::GetPassword(const char* user, const char* password, const char* tag, char* buffer) {
    // Clearing all 1024 bytes first keeps the strncpy below terminated when an inline password
    // fills 1023 bytes.
    memset(buffer, 0, 1024);
    std::string path;
    // A password file named in the logon string may be a password written without its "-": its
    // name is not shown.
    const bool namedInLogon = password && *password;
    if (password && *password) {
        // For example, a password part of "-abc" returns "abc", "+" prompts, and anything else is
        // taken as a file path.
        if (password[0] == '-') {
            strncpy(buffer, password + 1, 1023);
            return buffer;
        }
        if (password[0] == '+') {
            promptWithoutEcho(buffer);
            return buffer;
        }
        path = password;
    } else {
        Message(OBQ_NORMAL, 1, "Password value is empty so checking for environment variable (ZEPHPWPATH)");
        path = OBQPassword_EnvironmentPath(user ? user : "");
        if (!path.empty()) Message(OBQ_NORMAL, 1, "Password value set from environment to: %s", path.c_str());
    }
    if (path.empty()) {
        path = OBQPassword_DefaultPath(user ? user : "");
        Message(OBQ_WARNING, 1, "No password file passed, defaulting to: %s", path.c_str());
    }
    const bool hidden = (flags & OBQPROG_HIDE_PASSWORD_SOURCE) || namedInLogon;
    Message(OBQ_NORMAL, 1, "Getting password from Password File: %s", hidden ? "<VALUE HIDDEN>" : path.c_str());
    FILE* file = fopen(path.c_str(), "r");
    if (!file) {
        Message(OBQ_ERROR, 1, "Failed to open Password File: %s", strerror(errno));
        // A hidden path is passed as empty so the advice names no file.
        TellWaysToGivePassword(user ? user : "", hidden ? std::string() : path);
        return nullptr;
    }
    char line[1024] = {};
    // Only the first line is read; an empty file gives an empty password, still returned as
    // success.
    if (!fgets(line, sizeof line, file)) line[0] = '\0';
    fclose(file);
    size_t kept = 0;
    // Non-printing characters are skipped rather than ending the copy, so "ab\tc\n" becomes "abc"
    // before trimming.
    for (size_t i = 0; line[i]; ++i)
        if (isprint(static_cast<unsigned char>(line[i]))) buffer[kept++] = line[i];
    buffer[kept] = '\0';
    OBQFormat_Trim(buffer);
    Message(OBQ_NORMAL, 1, "Password obtained OK");
    return buffer;
}
