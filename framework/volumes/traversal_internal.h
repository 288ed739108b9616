// Internal parts of the traversal shared by its source files.
//
// What the traversal's volume rules look up in the caches and the scan-file it owns, in one
// place: each answer is the plain value a rule compares (a name, a value text, an identity).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ZEPH10Traversal;
class ZEPH10VolumeRecord;

// Name (up to 80 characters) of data cluster `number` of the current customer; false when the
// cache does not know it.
bool ZEPH10TraversalLookup_ClusterName(ZEPH10Traversal& traversal, uint32_t number, std::string& name);
// Identity of the volume that is container `number`; false when the cache does not know it.
bool ZEPH10TraversalLookup_ContainerIdentity(ZEPH10Traversal& traversal, uint32_t number, std::string& identity);
// Value (up to 256 characters) of attribute 0 of the volume in the current customer and media;
// false when attribute control 0 does not exist or has no value for the volume.
bool ZEPH10TraversalLookup_Description(ZEPH10Traversal& traversal, const ZEPH10VolumeRecord& volume,
                                       std::string& value);
// Whether the volume (current customer and media) is in the traversal scan-file; counts the lookup.
bool ZEPH10TraversalLookup_InScanFile(ZEPH10Traversal& traversal, const ZEPH10VolumeRecord& volume);

struct config_setting_t;
// The walk reaches the check-volume and translate operations through their slots, so that a
// program's replacement is the one the walk uses; an emptied slot means the default.
int ZEPH10Traversal_CallCheckVolume(ZEPH10Traversal& traversal);
int ZEPH10Traversal_CallTranslate(ZEPH10Traversal& traversal, const char* name, config_setting_t* element, char* buffer,
                                  size_t width);
// 1 when the element exists and its "skip" is the boolean true.
int ZEPH10Traversal_ElementSkips(config_setting_t* element);
// "Translating <what> from '%.*s' to '%.*s'" (severity 2), when the traversal has a log.
void ZEPH10Traversal_LogTranslation(ZEPH10Traversal& traversal, const char* what, const char* before,
                                    const char* after, int width);
