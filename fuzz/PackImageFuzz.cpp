// High-resolution pack image files: the decoder never fails and never allocates past
// what the stream inflates to; an image it accepts has pixel and mask arrays of its
// size and encodes back to a file that decodes to the same image. The same input, cut
// in two, is also made into a room art key, which must stay inside the pack folder.
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "core/picture/HDArt.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    const ByteView input(data, size);
    fuzz::expectNoFailure([&] {
        const std::optional<CAMFrame> image = HiResPack::decode(input);
        if (image) {
            const size_t n = size_t(image->width) * size_t(image->height);
            fuzz::check(image->pixels.size() == n && image->mask.size() == n, "image arrays match its size");
            fuzz::check(image->hotX == 0 && image->hotY == 0, "hot spot at the corner");
            const Bytes again = PixelPackBuilder::encode(image->width, image->height, image->pixels, image->mask);
            fuzz::check(HiResPack::decode(again) == image, "re-encoded image decodes the same");
        }

        const std::vector<ByteView> names = fuzz::splitFiles(input, 2);
        const std::string room(names[0].begin(), names[0].end());
        const std::string entry = names.size() > 1 ? std::string(names[1].begin(), names[1].end()) : "A";
        if (const std::optional<std::string> key = HDArt::roomKey(room, entry, 0)) {
            fuzz::check(HDArt::isSafeKey(*key), "room keys are safe keys");
            const std::filesystem::path file = std::filesystem::path("pack") / (*key + ".frm");
            const std::filesystem::path normal = file.lexically_normal();
            fuzz::check(!normal.empty() && *normal.begin() == "pack", "a key's file stays in the pack folder");
            fuzz::check(key->find('\0') == std::string::npos, "no NUL in a key");
        }
    });
    return 0;
}
