// libFuzzer entry of one target, named by ZEZE_FUZZ_TARGET at build time (see
// fuzz/FuzzTargets.h).
#include "FuzzTargets.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const zeze::fuzz::Entry entry = [] {
        size_t n = 0;
        const zeze::fuzz::Target* all = zeze::fuzz::Targets(&n);
        for (size_t i = 0; i < n; ++i)
            if (std::strcmp(all[i].name, ZEZE_FUZZ_TARGET) == 0)
                return all[i].entry;
        return zeze::fuzz::Entry(nullptr);
    }();
    return entry(data, size);
}
