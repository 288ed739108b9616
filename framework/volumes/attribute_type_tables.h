// The customers' attribute type tables (Get-AttributeType), read once for the lanes of one walk:
// a walk spread over several sessions reads each customer's table once, as a serial walk does,
// whichever lanes walk its media. The first lane to need a table reads it on its own session;
// a lane needing the same table meanwhile waits for it. A read that failed is not kept: the next
// lane that needs the table asks again.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZEPH10AttributeTypeTables {
public:
    // Reads a table into its argument; false when the server gave none.
    using Read = std::function<bool(std::vector<uint8_t>& table)>;

    // The table of `customerId` (4 characters, need not be terminated) into `table`: kept, or
    // read now with `read`. False when it could not be read.
    bool Get(const char* customerId, const Read& read, std::vector<uint8_t>& table);

private:
    struct Entry {
        std::mutex reading;
        bool read = false;
        std::vector<uint8_t> table;
    };
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> tables_;
};
