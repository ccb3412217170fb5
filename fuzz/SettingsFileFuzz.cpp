// The settings file: decoding any text never fails, and what it keeps is written back
// and read again to the same members without a problem. The key and controller bindings
// load from whatever the file holds, and bindings saved read back the same.
#include <string_view>

#include "FuzzTarget.h"
#include "host/ControlsModel.h"
#include "host/JSONValue.h"
#include "host/MemoryStore.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        const SettingsDocument read = decodeSettings(std::string_view(reinterpret_cast<const char*>(data), size));
        const SettingsDocument again = decodeSettings(encodeSettings(read.members));
        fuzz::check(again.problems.empty(), "a written file reads back without problems");
        fuzz::check(again.members == read.members, "a written file reads back to the same members");
        for (const auto& [key, value] : read.members) {
            const std::optional<JSONValue> back = JSONValue::from(value.native());
            fuzz::check(back && *back == value, "the loose form converts back to the same value");
        }
        MemoryStore store;
        for (const auto& [key, value] : read.members) store.set(value.native(), key);
        const KeyBindings keys = BindingsMigration::load(store);
        const std::optional<PadBindings> pad = StoredBindings::loadPad(store);
        MemoryStore saved;
        StoredBindings::save(keys, saved);
        if (pad) StoredBindings::save(*pad, saved);
        fuzz::check(BindingsMigration::load(saved) == keys, "saved key bindings read back the same");
        fuzz::check(StoredBindings::loadPad(saved) == pad, "saved controller bindings read back the same");
    });
    return 0;
}
