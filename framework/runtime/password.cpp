#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/format.h"
#include "runtime/program.h"

namespace {
// Reads a password from the terminal without echo, one key at a time, writing "*" for each key.
void promptWithoutEcho(char* buffer) {
    fputs("Password:\r\n", stdout);
    fflush(stdout);
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    bool ownFd = fd >= 0;
    if (!ownFd) fd = STDIN_FILENO;
    termios saved{};
    bool raw = tcgetattr(fd, &saved) == 0;
    if (raw) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~(ECHO | ICANON));
        quiet.c_iflag &= tcflag_t(~ICRNL);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    size_t length = 0;
    while (length < 1023) {
        char key;
        ssize_t n = read(fd, &key, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || key == '\r' || key == '\n') break;
        buffer[length++] = key;
        ssize_t ignored = write(STDERR_FILENO, "*", 1);
        (void)ignored;
    }
    buffer[length] = '\0';
    if (raw) tcsetattr(fd, TCSAFLUSH, &saved);
    if (ownFd) close(fd);
    ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
}
}  // namespace

const char* OBQProgram::GetPassword(const char* user, const char* password, const char* tag, char* buffer) {
    memset(buffer, 0, 1024);
    std::string path;
    if (password && *password) {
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
        if (const char* directory = getenv("ZEPHPWPATH")) {
            path = std::string(directory) + "/" + (user ? user : "");
            if (path.size() > 255) path.resize(255);
            Message(OBQ_NORMAL, 1, "Password value set from environment to: %s", path.c_str());
        }
    }
    if (path.empty()) {
        path = std::string("C:/spoolmark/pw/") + (user ? user : "");
        if (path.size() > 254) path.resize(254);
        Message(OBQ_WARNING, 1, "No password file passed, defaulting to: %s", path.c_str());
    }
    Message(OBQ_NORMAL, 1, "Getting password from Password File: %s", path.c_str());
    FILE* file = fopen(path.c_str(), "r");
    if (!file) {
        Message(OBQ_ERROR, 1, "Failed to open Password File: %s", strerror(errno));
        return nullptr;
    }
    char line[1024] = {};
    if (!fgets(line, sizeof line, file)) line[0] = '\0';
    fclose(file);
    size_t kept = 0;
    for (size_t i = 0; line[i]; ++i)
        if (isprint(static_cast<unsigned char>(line[i]))) buffer[kept++] = line[i];
    buffer[kept] = '\0';
    OBQFormat_Trim(buffer);
    Message(OBQ_NORMAL, 1, "Password obtained OK");
    return buffer;
}
