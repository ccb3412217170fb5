// The polygon fill as it was first written, one pixel of the bounding box at a time
// with both divisions for each: the reference that the compositor's faster fill must
// match pixel for pixel, and a whole view drawn with it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/picture/Compositor.h"

namespace quorvane::test {

// Compositor::draw, the direct way.
void referenceDraw(const EORPoly& poly, const EORMesh& mesh, int color, const std::vector<Bytes>& textures,
                   const std::vector<Scene::Point>& screen, Framebuffer& into);

// Compositor::render with every polygon drawn by referenceDraw.
void referenceRender(const Compositor& compositor, const std::optional<Camera>& camera,
                     const std::vector<DrawFigure>& figures, const std::map<std::string, int64_t>& spriteFrames,
                     const std::vector<FlatCel>& flats, Framebuffer& into);

}  // namespace quorvane::test
