// INSTALL.OPT: the bytes decoded as UTF-8 with replacements, then read as settings;
// neither step ever fails.
#include "FuzzTarget.h"
#include "core/monitor/InstallOptions.h"
#include "core/monitor/Settings.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        const std::string text = decodeUTF8Replacing(ByteView(data, size));
        const Settings settings{std::string_view(text)};
        fuzz::check(settings.language.size() == 1, "a language letter");
    });
    return 0;
}
