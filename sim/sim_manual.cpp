// The emulator's reference: its options with their defaults and meanings, from which --help,
// the usage line of a bad command line and the manual page are made.
#include <string>

#include "sim_server.h"

namespace sim {

// Builds the manual anew on each call. ParseOptions renders it for --help, --version, --manpage
// and --bash-completion, and Usage takes its synopsis for the text appended to option errors.
OBQManual Manual() {
    OBQManual m;
    // The messages on standard error spell this name out literally, so renaming the program means
    // changing those messages too.
    m.name = "spoolmark-sim";
    m.summary = "an emulator of the Spoolmark Server for demonstrations, tests and benchmarks";
    // Each entry gives the option, its value form, the default shown, its meaning and, for file
    // values, OBQManualValue::File. ParseOptions never reads these defaults, so the shown default
    // is only text that has to be kept in step by hand. The exception is --compress-up-to, which
    // takes its text from kDefaultCompressUpTo. --encrypt has no value form, matching
    // ParseOptions, where it is the only option that takes no value.
    m.options = {
        {"--catalogue", "FILE.json", "", "serve the catalogue of this JSON file (give this or --generate)",
         OBQManualValue::File},
        {"--generate", "customers=N,media=M,volumes=V[,seed=S]", "",
         "serve a generated catalogue of that size (give this or --catalogue)"},
        {"--listen", "127.0.0.1:PORT", "127.0.0.1:0",
         "the address to listen on; port 0 picks a free one. The first line on standard output is the address"},
        {"--encrypt", "", "", "encipher every reply from the Logon reply on, which switches the client to encryption"},
        {"--save", "FILE.json", "", "write the catalogue to this file when the emulator stops", OBQManualValue::File},
        {"--request-log", "FILE.jsonl", "", "write one JSON line per request answered", OBQManualValue::File},
        {"--fault-close-after", "BYTES[:FUNCTION]", "", "close the connection after this many reply bytes"},
        {"--fault-frame-length", "LENGTH[:FUNCTION]", "", "send replies with this frame length"},
        {"--fault-return", "CODE:FUNCTION[:NTH]", "",
         "answer the function (only its NTH request, counted from 1 over every connection) with this return code "
         "(0 to 255) and no payload; a code of the success class (0, 17, 58) after carrying the request out, any "
         "other without"},
        {"--delay-ms", "MILLISECONDS[:FUNCTION]", "", "hold back replies this long (at most 600000)"},
        {"--keytab", "FILE", "", "accept Kerberos single sign-on with the service keys of this file",
         OBQManualValue::File},
        {"--compress-up-to", "BYTES", std::to_string(kDefaultCompressUpTo), "largest reply that is compressed; 0: any size"},
        {"--max-connections", "N", "64",
         "connections served at once; a connection beyond them is closed as soon as it is accepted. 0: no limit"},
        {"--idle-timeout", "SECONDS", "600",
         "close a connection on which no whole request arrives for this long (after it is accepted or after the "
         "last reply). 0: never"},
    };
    // Each string is one paragraph. They describe what Run and Serve do: one shared lock, 200 ms
    // socket time-outs, a thread per connection and a save only after every connection has been
    // joined. A change there should be reflected here.
    m.description = {
        "Speaks the Spoolmark Server protocol exactly as the programs' client expects it, over TCP, serving any "
        "number of client connections at once until SIGTERM or SIGINT. The catalogue is shared behind one lock, "
        "so every request sees the changes of the requests answered before it.",
        "On a stop every connection ends within a fraction of a second, and then the catalogue is written to the "
        "--save file, beside the target and renamed into place. Faults can be injected per function, given as "
        "its number or its name (Get-Volume).",
        "A client that misbehaves holds its own connection only: connections beyond --max-connections are closed "
        "at once, a silent or trickling one is closed after --idle-timeout, a request frame's buffer grows with "
        "the bytes that arrive rather than to the length its header announces, and a connection that cannot get "
        "a thread of its own is closed while the others are served.",
    };
    // Run reads the key through ZEPH10APIKey_FromEnvironment. If that fails, the emulator exits
    // with status 2 only when --encrypt is given; otherwise it runs without a cipher.
    m.environment = {{"ZEPHAPIKEY", "The 64-hexadecimal-digit AES-256 key of encrypted sessions, when not the "
                                    "standard one."}};
    // Run returns 1 only when Catalogue::Save reports an error. It returns 2 for a bad listen
    // address, an unusable key under --encrypt, a keytab that cannot be opened, a failed listen or
    // an unwritable request log.
    m.exitStatus = {{"0", "Stopped cleanly."}, {"1", "The catalogue could not be saved."},
                    {"2", "Bad options, catalogue or listen address."}};
    // The options in these examples must stay valid for ParseOptions, since an unknown one ends
    // parsing with the usage text.
    m.examples = {
        {"spoolmark-sim --catalogue my-copy.json --listen 127.0.0.1:5000 --request-log requests.jsonl",
         "Serve a copy of a catalogue on port 5000 and log every request a program sends."},
        {"spoolmark-sim --generate customers=10,media=4,volumes=1000 --fault-return 23:Logon",
         "A generated catalogue whose logons all fail with return code 23."},
    };
    return m;
}

}  // namespace sim
