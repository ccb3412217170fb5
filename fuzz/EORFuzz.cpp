// EOR meshes: polygons keep their indices as read (drawing checks them), so the target
// checks that every polygon has its three or four corners and that every texture's
// texels can be sampled, edges and far outside included.
#include "FuzzTarget.h"
#include "core/formats/EORMesh.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const EORMesh mesh{ByteView(data, size)};
        for (const EORPoly& p : mesh.polys) fuzz::check(p.vi.size() == 3 || p.vi.size() == 4, "three or four corners");
        for (const EORTexture& t : mesh.textures) {
            for (const int64_t s : {int64_t(-1), int64_t(0), int64_t(t.width) - 1, int64_t(t.width) + 7}) {
                (void)EORTexture::texel(t.pixels, t.width, t.height, s, int64_t(t.height) - 1);
            }
        }
    });
    return 0;
}
