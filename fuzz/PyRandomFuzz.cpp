// The random generator's saved state: JSON text decoded to a state, which a generator
// then takes and draws from. Text that is not JSON at all is the JSON library's matter
// and is skipped; every JSON value gives a state or a FormatError.
#include <nlohmann/json.hpp>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/world/PyRandom.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    fuzz::expectOnly<FormatError>([&] {
        const PyRandom::State state = json.get<PyRandom::State>();
        PyRandom random(1);
        random.setState(state);
        fuzz::check(random.state() == state, "the state taken is the state given");
        for (int i = 0; i < 700; ++i) (void)random.next32();
        (void)random.randint(-5, 5);
        (void)random.getrandbits(70);
    });
    return 0;
}
