#include "volumes/attribute_type_tables.h"

#include <cstring>

bool ZEPH10AttributeTypeTables::Get(const char* customerId, const Read& read, std::vector<uint8_t>& table) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::shared_ptr<Entry>& slot = tables_[std::string(customerId, strnlen(customerId, 4))];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    // One lane reads a customer's table; another that needs it meanwhile waits here for it.
    std::lock_guard<std::mutex> reading(entry->reading);
    if (!entry->read) {
        std::vector<uint8_t> fresh;
        if (!read(fresh)) return false;
        entry->table = std::move(fresh);
        entry->read = true;
    }
    table = entry->table;
    return true;
}
