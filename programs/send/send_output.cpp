// The transmission file: one picking and one distribution section per customer and media.
#include <cinttypes>
#include <cstring>

#include "runtime/program.h"
#include "send_context.h"
#include "volumes/pattern_match.h"

std::string ZEPH10IRMSend_IronMountainCustomer(const OBQMap& map, const char* customerId, uint32_t account) {
    const size_t idLength = strnlen(customerId, 4);
    for (const OBQMapItem& item : map.items)
        if (ZEPH10Pattern_Match(item.key.c_str(), customerId, item.key.size(), idLength)) return item.value;
    // The whole account number: Iron Mountain accounts go well beyond 65535, and a cut number
    // would name another Iron Mountain customer.
    if (account != 0) return std::to_string(account);
    return std::string(customerId, idLength);
}

void ZEPH10IRMSend_WriteSection(FILE* output, char type, const std::string& customer, const char* mediaId,
                                const std::vector<ZEPH10IRMSend_Entry>& entries, bool csv) {
    if (!csv) fprintf(output, "StartHeaderText~%c~%s~%.*s~EndHeaderText\n", type, customer.c_str(), 4, mediaId);
    for (const ZEPH10IRMSend_Entry& e : entries) {
        if (csv)
            fprintf(output, "%.*s,%5.5d,%.*s\n", 10, e.volumeId, e.slot, 50, e.description);
        else
            fprintf(output, "%-10.*s       %5.5d %.*s\n", 10, e.volumeId, e.slot, 50, e.description);
    }
    if (!csv) fprintf(output, "StartfooterText~%c~%s~%.*s~EndFooterText\n", type, customer.c_str(), 4, mediaId);
}

int ZEPH10IRMSend_WriteMedia(ZEPH10Traversal& t) {
    ZEPH10IRMSend_Context& c = *t.Context<ZEPH10IRMSend_Context>();
    c.picking.clear();
    c.distribution.clear();
    c.picking.reserve(1000);
    c.distribution.reserve(1000);

    if (c.listVolumes) c.listVolumes(t);

    // The effective (possibly translated) ids name the customer and media in the file.
    const std::string customer =
        ZEPH10IRMSend_IronMountainCustomer(c.customerMap, t.customerId, t.currentCustomer->ironMountainAccount());
    if (t.log)
        t.log->Message(OBQ_NORMAL, 0, "Mapping Spoolmark Customer(%.*s) to Iron Mountain Customer(%s)", 4,
                       t.customerId, customer.c_str());

    const bool csv = (c.flags & ZEPH10IRMSEND_CSV) != 0;
    if (!(c.flags & ZEPH10IRMSEND_NO_PICKING) && !c.picking.empty()) {
        ZEPH10IRMSend_WriteSection(c.output, 'P', customer, t.mediaId, c.picking, csv);
        c.total += static_cast<uint32_t>(c.picking.size());
    }
    c.picking.clear();
    if (!(c.flags & ZEPH10IRMSEND_NO_DISTRIBUTION) && !c.distribution.empty()) {
        ZEPH10IRMSend_WriteSection(c.output, 'D', customer, t.mediaId, c.distribution, csv);
        c.total += static_cast<uint32_t>(c.distribution.size());
    }
    c.distribution.clear();
    fflush(c.output);
    return 1;
}
