// Object records of saved levels: the first byte picks the tag, the rest is the record;
// every accessor of an accepted record stays inside it.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/ObjRec.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    if (size == 0) return 0;
    static const char* const tags[] = {"FIGR", "PLAY", "ITEM", "CAMR"};
    const std::string tag = tags[data[0] % 4];
    fuzz::expectOnly<FormatError>([&] {
        ObjRec record(tag, Bytes(data + 1, data + size));
        (void)record.name();
        (void)record.hand();
        (void)record.inst();
        (void)record.pos();
        (void)record.velocity();
        (void)record.viewCams();
        (void)record.avoid();
        (void)record.inTrig();
        (void)record.aiName();
        (void)record.playerClock();
        (void)record.matrix();
        (void)record.heading();
        // Edits through the setters keep a record the reader accepts, of the same length.
        record.setPos({1, -2, 3});
        record.setFlags(0x7F);
        record.setLocals({5, 6});
        record.setHeading(double(data[0]) * 1.5);
        record.setMotion("WALK");
        record.setAIName("GUARD_1");
        record.setInTrig(record.inTrig());
        record.setAvoid({{1, 2}, {3, 4}});
        record.setFoot(-7);
        fuzz::check(record.encode().size() == size - 1, "setters keep the record's length");
        fuzz::check(ObjRec(tag, record.encode()) == record, "an edited record reads back the same");
    });
    return 0;
}
