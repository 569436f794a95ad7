// Arbitrary bytes as the two files the packager changes or takes for setup.exe's identity: as a
// Windows program, its resources read, a version resource and an icon added and the program
// rewritten, which must read back as written; as an .ico file, read and checked. Faults must be
// reported (EPeFormat, a fault text), never crash or hang.
#include "pe_image.h"
#include "pe_resources.h"
#include "product_icon.h"
#include "product_identity.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick::pack;
    const std::span<const unsigned char> bytes(data, size);
    const TIconFile icon = readIconFile(bytes);
    try {
        std::vector<TResource> written;
        const std::vector<unsigned char> stamped = editResources(bytes, [&](std::vector<TResource>& resources) {
            resources.push_back({TResourceId::of(kResourceVersion), TResourceId::of(0x7FFF), kLanguageEnglishUs, 0,
                                 versionResource({"Fuzz", "Fuzzer", "1.2.3", {}})});
            if (icon.fault.empty()) replaceIcons(resources, icon);
            written = resources;
        });
        const std::vector<TResource> back = readResources(stamped);
        if (back.size() != written.size()) std::abort(); // what was written does not read back
    } catch (const EPeFormat&) {
    }
    return 0;
}
