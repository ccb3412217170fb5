// The shapes of the compositor's benchmark room, apart from the room's files: its layer
// frames and the ball its figures are made of. They need only the picture's types, so
// that programs built without the test support library (the thread tests) can use them.
#include "support/RoomShapes.h"

#include <cmath>
#include <numbers>
#include <random>

namespace quorvane::test::RoomScene {

CAMFrame frame(int w, int h, int left, int top, uint32_t seed) {
    std::mt19937 random(seed);
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    frame.hotX = -left;
    frame.hotY = -top;
    for (int i = 0; i < w * h; ++i) frame.pixels.push_back(uint8_t(16 + (i / w) / 8 + random() % 4));
    frame.mask.assign(frame.pixels.size(), 1);
    return frame;
}

EORMesh ball(int slices, int stacks, int side) {
    EORMesh mesh;
    mesh.verts.push_back({0, 0, 160});
    for (int k = 1; k < stacks; ++k) {
        const double phi = std::numbers::pi * k / stacks;
        for (int j = 0; j < slices; ++j) {
            const double theta = 2 * std::numbers::pi * j / slices;
            mesh.verts.push_back({160 * std::sin(phi) * std::cos(theta), 160 * std::sin(phi) * std::sin(theta),
                                  160 * std::cos(phi)});
        }
    }
    mesh.verts.push_back({0, 0, -160});
    const int bottom = int(mesh.verts.size()) - 1;
    const auto ring = [&](int k, int j) { return 1 + (k - 1) * slices + (j % slices); };
    EORTexture texture{"SKIN", side, side, {}};
    for (int i = 0; i < side * side; ++i) texture.pixels.push_back(uint8_t(i % 7 == 0 ? 255 : 64 + i % 32));
    mesh.textures.push_back(texture);
    for (int j = 0; j < slices; ++j) {
        mesh.polys.push_back({0, 130, {0, ring(1, j), ring(1, j + 1)}, std::nullopt, std::nullopt});
        mesh.polys.push_back({0, 170, {bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j)}, std::nullopt, std::nullopt});
    }
    for (int k = 1; k < stacks - 1; ++k) {
        for (int j = 0; j < slices; ++j) {
            EORPoly quad{0, 140 + j % 8, {ring(k, j), ring(k, j + 1), ring(k + 1, j + 1), ring(k + 1, j)}, {}, {}};
            if ((j + k) % 2 == 0) {
                quad.tex = 0;
                quad.uv = std::vector<int>{0, 0, side - 1, 0, side - 1, side - 1, 0, side - 1};
            }
            mesh.polys.push_back(quad);
        }
    }
    return mesh;
}

}  // namespace quorvane::test::RoomScene
