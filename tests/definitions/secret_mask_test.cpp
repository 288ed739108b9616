// Passwords in connection strings never reach the log.
#include <gtest/gtest.h>

#include "definitions/import.h"
#include "definitions/secret_mask.h"
#include "definitions_fixture.h"

using namespace deftest;
using namespace testsupport;

TEST(SecretMask, ConnectionStringItems) {
    // Masking replaces everything after a PWD or password key up to the next ';' or the end with
    // six asterisks, whatever its length, as in "a=b". The key is matched in any case and with
    // spaces around it, but only as a whole name, so PWDX and XPWD stay visible.
    struct Case { const char* in; const char* out; } cases[] = {
        {"DSN=inv;UID=ops;PWD=s3cret;", "DSN=inv;UID=ops;PWD=******;"},
        {"Driver=SQLite3;Database=/x.db", "Driver=SQLite3;Database=/x.db"},
        {"host=db;password=p;port=5432", "host=db;password=******;port=5432"},
        {" Pwd =a=b", " Pwd =******"},
        {"PWDX=1;XPWD=2", "PWDX=1;XPWD=2"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OBQMaskSecrets(c.in), c.out) << c.in;
}

TEST(SecretMask, ArgumentCountErrorsHideThePassword) {
    TempDir dir;
    MessageLog log;
    ScopedEnv password("DBPASSWORD", std::string("hunter2"));
    OBQImport engine;
    engine.Init(&log.program);
    engine.AddField("VOLUME");
    // One argument too many: the error lists the arguments after substitution.
    writeFile(dir.file("def.qxidef"), "SETODBC(\"DSN=inv;UID=ops;PWD=%DBPASSWORD%;\", extra);\n");
    EXPECT_FALSE(engine.Load(dir.file("def.qxidef").c_str()));
    EXPECT_TRUE(log.Has("E  -----> Arg(01) is (DSN=inv;UID=ops;PWD=******;)")) << log.All();
    EXPECT_EQ(log.All().find("hunter2"), std::string::npos) << log.All();
}
