// libFuzzer entry for the "keyvalue" target (see fuzz/FuzzTargets.h).
#include "FuzzTargets.h"

#include <cstring>

// Each call goes straight to the "keyvalue" entry; it is looked up by name only once, on the first
// call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t n = 0;
    const zeze::fuzz::Target* all = zeze::fuzz::Targets(&n);
    static zeze::fuzz::Entry entry = [&] {
        for (size_t i = 0; i < n; ++i)
            if (std::strcmp(all[i].name, "keyvalue") == 0)
                return all[i].entry;
        return zeze::fuzz::Entry(nullptr);
    }();
    return entry(data, size);
}
