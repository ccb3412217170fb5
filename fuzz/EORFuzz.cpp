// EOR meshes: every polygon's vertices and texture are inside the mesh.
#include "FuzzTarget.h"
#include "core/formats/EORMesh.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const EORMesh mesh{ByteView(data, size)};
        for (const EORPoly& p : mesh.polys) {
            for (int v : p.vi) fuzz::check(v >= 0 && size_t(v) < mesh.verts.size(), "vertex index in range");
            if (p.tex) fuzz::check(*p.tex >= 0 && size_t(*p.tex) < mesh.textures.size(), "texture index in range");
        }
    });
    return 0;
}
