// ZEPH10IRM_Reconcile: reads an Iron Mountain inventory file on standard input and writes a
// Spoolmark scan file on standard output, each volume resolved through the Spoolmark Server to
// its customer, media and volume, ready for a reconciliation.
#include <string>
#include <vector>

#include "reconcile_process.h"
#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/program_descriptor.h"
#include "server/program_session.h"

namespace {

// The map's line limit, the same 1023 that the -m option's text promises.
constexpr size_t kMapLimit = 1023;

// These fields are filled by option parsing through the pointers in Descriptor. A skip of 1 passes
// over the inventory's title line.
struct Settings {
    std::string mapPath, inclusion;
    unsigned long skip = 1;
    unsigned long sessions = 1;
    int usDates = 0;
    OBQLogonString logon;
};

// The options write straight into s, so s must outlive the parsing that the runtime does with this
// descriptor.
OBQProgramDescriptor Descriptor(Settings& s) {
    OBQProgramDescriptor d;
    d.name = "ZEPH10IRM_Reconcile";
    d.description =
        "this program processes and Iron Mountain inventory file and produces a Spoolmark Scan File to be used "
        "for reconciliation";
    d.buildDate = __DATE__;
    d.buildTime = __TIME__;
    d.needsServer = true;
    d.programId = 40;
    // The options are -m map file, -I account pattern, -U US dates, -n lines to skip, and the
    // shared server and session rows.
    d.options = {
        OBQOption::File('m', "Customer Mapping File", &s.mapPath).Default("NUL").Required()
            .Meaning("customer map: account-pattern customer-id per line (up to 1023 lines); NUL is an empty map"),
        OBQOption::Pattern('I', "Iron Mountain account inclusions", &s.inclusion).Default("*")
            .Meaning("only lines whose account matches ('[0-9]*' leaves out a total line)"),
        OBQOption::Switch('U', "Dates are in MMDDYYYY (US) format not DDMMYYY", &s.usDates)
            .Meaning("dates are MMDDYYYY"),
        OBQOption::WholeNumber('n', "Number of records at beginning of Inventory File to skip", &s.skip, 0,
                               kOBQWholeNumberMax)
            .Default("1").Argument("count")
            .Meaning("lines at the start of the inventory to skip (its title line)"),
        OBQOption_ServerRow(&s.logon),
        OBQOption_SessionsRow(&s.sessions),
    };
    // The inventory comes in on standard input and the scan file goes out on standard output.
    d.synopsis = "< inventory > scan-file";
    d.readsStandardInput = true;
    d.about = {
        "Reads the Iron Mountain inventory in fixed columns on standard input and writes a Spoolmark scan file on "
        "standard output: one line for every volume the inventory places at Iron Mountain, resolved through the "
        "server to customer.media.volume where it can be, ready for a reconciliation of the vault.",
        "Columns, counted from 0: the account in 0 to 5, the volume serial in 7 to 26 (its first 10 characters "
        "are the volume-id), the in date in 163 to 170 and the out date in 209 to 216, each DDMMYYYY (MMDDYYYY "
        "with -U). The customer comes from the first map line whose key matches the account, else from the "
        "customers whose Iron Mountain account equals it.",
    };
    d.environment = {{"ZEPHUNQUALIFIEDVOLUME", "Every line of the scan file shows the bare volume serial."}};
    d.exitStatus = {
        {"0", "The scan file was written completely."},
        {"1", "Option errors (a blank -m, an -n that is not a whole number), a map file or pattern list that "
              "cannot be read, no password, a failed connection or logon, a scan file that cannot be written "
              "completely, an inventory that cannot be read to its end, a session with the server that failed "
              "during the run, or a server that failed a request (the customer list or a volume lookup)."},
    };
    d.examples = {
        {"ZEPH10IRM_Reconcile -j 8 -S batch@remotevault:5000 -m customers.map < inventory.txt > inventory.scan",
         "The same scan file from a server in another site, eight lookups at a time."},
        {"ZEPH10IRM_Reconcile -S batch@vaultserver:5000 -m customers.map -I '[0-9]*' < inventory.txt > inventory.scan",
         "Resolve the vault's inventory through the server and its customer map into a scan file."},
    };
    return d;
}

// The steps run in a fixed order: load the map, log on with the requested number of sessions,
// process the inventory, then free the map. A failure in either of the first two steps ends the
// run with status 1 before anything is read.
OBQRunEnd Work(ZEPH10ProgramSession& session, Settings& s) {
    OBQMap customerMap;
    customerMap.limit = kMapLimit;
    // A map path naming the null device is not loaded and leaves the map empty. A map that fails
    // to load ends the run before logon.
    if (!OBQMap_NamesNullDevice(s.mapPath) && !OBQMap_Load(s.mapPath.c_str(), &customerMap)) return OBQRunEnd::End(1);
    if (!session.Logon(s.sessions)) return OBQRunEnd::End(1);

    session.program.Message(OBQ_EVENT, 0, "Loading Iron Mountain Inventory file from stdin");
    // The skip count is narrowed to unsigned, and the -U switch becomes a bool.
    const bool complete = ZEPH10IRMReconcile_Process(static_cast<unsigned>(s.skip), s.usDates != 0, session.Sessions(),
                                                     customerMap, s.inclusion);
    // The map is freed whether or not processing completed.
    OBQMap_Free(&customerMap);
    // A scan file that is not whole must not look like a finished run (the reason is logged).
    return complete ? OBQRunEnd::Return(0) : OBQRunEnd::End(1);
}

}  // namespace

int main(int argc, char** argv) {
    // The runtime parses the options with Descriptor and then calls Work with the session it sets
    // up.
    return ZEPH10Program_Main(argc, argv, Descriptor, Work);
}
