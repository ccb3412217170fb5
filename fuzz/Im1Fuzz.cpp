// .IM1 save files: unpacking gives members that pack and unpack to the same map, and
// unpacking into a folder writes exactly those members as plain files in it.
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/save/Im1.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder scratch;
    const ByteView bytes(data, size);
    fuzz::expectOnly<FormatError>([&] { (void)Im1::entries(bytes); });
    std::optional<Im1::Unpacked> unpacked;
    fuzz::expectOnly<FormatError>([&] { unpacked = Im1::unpack(bytes); });

    const auto folder = scratch.game() / "save.d";
    std::filesystem::remove_all(folder);
    bool written = false;
    try {
        Im1::unpack(bytes, folder);
        written = true;
    } catch (const FormatError&) {
    } catch (const std::system_error&) {
        // The file system's refusal (a name too long for it) is passed on.
    }
    if (!unpacked) {
        fuzz::check(!std::filesystem::exists(folder), "a damaged archive writes nothing");
        return 0;
    }
    fuzz::expectNoFailure([&] {
        const auto again = Im1::unpack(Im1::pack(unpacked->files, unpacked->thumbnail));
        fuzz::check(again.files == unpacked->files && again.thumbnail == unpacked->thumbnail,
                    "packed members unpack the same");
        // Nothing lands anywhere but directly inside the folder.
        std::set<std::string> found;
        for (const auto& item : std::filesystem::recursive_directory_iterator(scratch.game())) {
            if (item.path() == folder) continue;
            fuzz::check(item.path().parent_path() == folder && item.is_regular_file(),
                        "a member lands as a file directly inside its folder");
            found.insert(item.path().filename().string());
        }
        if (written) fuzz::check(found.size() == unpacked->files.size(), "every member is written once");
    });
    return 0;
}
