// SavePart: the last file failure handed to the host.
#include "core/save/SavePart.h"

namespace quorvane {

std::optional<FileError> SavePart::takeFileError() {
    std::optional<FileError> taken = std::move(fileError);
    fileError.reset();
    return taken;
}

}  // namespace quorvane
