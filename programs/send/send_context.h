// The Send program's state during one walk: the two lists of the media being walked, the filters
// and map of the run, and the run's total and switches.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/map_file.h"
#include "volumes/traversal.h"

// Context flags, one per switch of the command line (the Monday rule also sets the "d" flag).
enum : uint32_t {
    ZEPH10IRMSEND_INCLUDE_REQUESTED = 0x1,   // -r
    ZEPH10IRMSEND_EXCLUDE_OVERDUE = 0x2,     // -d, or today is Monday
    ZEPH10IRMSEND_ONLY_SCANNED_OUT = 0x4,    // -U
    ZEPH10IRMSEND_CSV = 0x8,                 // -C
    ZEPH10IRMSEND_NO_PICKING = 0x10,         // -P
    ZEPH10IRMSEND_NO_DISTRIBUTION = 0x20,    // -D
    ZEPH10IRMSEND_KEEP_AUDIT_FAILURES = 0x40,  // -A: do not fix offsite audit failures
};

// One line of a picking or distribution section.
struct ZEPH10IRMSend_Entry {
    char volumeId[10] = {};      // not terminated when 10 characters long
    int32_t slot = 0;            // as the volume record holds it
    char description[50] = {};   // not terminated when 50 characters long
};

// A volume-id as the list gave it (10 bytes, not terminated when 10 characters long): all a mark
// needs, as it reads the volume afresh.
using ZEPH10IRMSend_VolumeId = std::array<char, 10>;

struct ZEPH10IRMSend_Context {
    std::vector<ZEPH10IRMSend_Entry> picking;
    std::vector<ZEPH10IRMSend_Entry> distribution;
    std::string destinationFilter;   // -o
    std::string forceOnsiteFilter;   // -O
    std::string editPattern;         // -E; empty when it is "*" (no edit)
    OBQMap customerMap;              // -m
    ZEPH10Traversal::Subroutine listVolumes;  // the media sub-routine Send wraps
    uint32_t total = 0;              // entries written
    uint32_t flags = 0;              // ZEPH10IRMSEND_*
    FILE* output = stdout;           // where the sections go
    // Volumes of the current media to mark requested once the sections that list them are
    // written: a volume is marked only when the file really carries it. Kept as ids: with
    // several sessions, the marks of several media wait at once.
    std::vector<ZEPH10IRMSend_VolumeId> toMark;
    bool outputFailed = false;       // a write or flush failed: the run stops, nothing more is marked
};

// The traversal's volume sub-routine: decides picking, distribution or skip for one volume.
int ZEPH10IRMSend_ConsiderVolume(ZEPH10Traversal& traversal);
// The traversal's media sub-routine: lists the media's volumes, then writes its two sections.
int ZEPH10IRMSend_WriteMedia(ZEPH10Traversal& traversal);
// The sections of the media just walked, as the file gets them (empty when there is nothing to
// write), with their entries counted in `written`; logs the customer mapping, empties the lists.
std::string ZEPH10IRMSend_MediaSections(ZEPH10Traversal& traversal, ZEPH10IRMSend_Context& context, uint32_t& written);
// Writes a media's sections to the context's output and commits them, adding `written` to the
// total; false (logged, outputFailed set) when the output refused them.
bool ZEPH10IRMSend_WriteSections(ZEPH10IRMSend_Context& context, OBQProgram* log, const std::string& text,
                                 uint32_t written);
// Marks the volumes requested once their sections are written; false when the session failed.
bool ZEPH10IRMSend_MarkVolumes(ZEPH10Traversal& traversal, const std::vector<ZEPH10IRMSend_VolumeId>& volumes);
// The walk with several sessions: the run's traversal lists customers and media, then the media
// are walked on all the sessions at once, their sections written in the serial order and their volumes
// marked on the session that walked them once the sections are in the file. 0 when the walk or
// a session failed.
int ZEPH10IRMSend_WalkOnLanes(ZEPH10Traversal& traversal, ZEPH10IRMSend_Context& context,
                              const std::vector<ZEPH10APIControl*>& sessions);
// Modify callback of the update: sets the "requested" flag in the volume read from the server.
int ZEPH10IRMSend_MarkRequested(ZEPH10VolumeUpdateBuffer& buffer, void* argument, OBQProgram* log);

// The volume-id edited part by part ("." separated) with the edit pattern's parts.
std::string ZEPH10IRMSend_EditVolume(const std::string& volumeId, const std::string& pattern);
// The Iron Mountain customer for a customer-id (4 characters, need not be terminated): the first
// map entry whose key matches, else the customer's Iron Mountain account in decimal when it is
// not 0, else the customer-id itself.
std::string ZEPH10IRMSend_IronMountainCustomer(const OBQMap& map, const char* customerId, uint32_t account);
// The lines of one section ('P' or 'D') of entries; header and footer lines unless csv. Control
// characters in the texts become spaces; with csv a field holding a comma or a quote is quoted.
std::string ZEPH10IRMSend_SectionText(char type, const std::string& customer, const char* mediaId,
                                      const std::vector<ZEPH10IRMSend_Entry>& entries, bool csv);
// Writes one section to output; 0 when the stream refused it (errno holds the reason).
int ZEPH10IRMSend_WriteSection(FILE* output, char type, const std::string& customer, const char* mediaId,
                               const std::vector<ZEPH10IRMSend_Entry>& entries, bool csv);
