// PicturePart: the picture of a redraw. The shell calls `renderPresentation` for every frame it
// shows; it picks what the screen holds (the options dialog, a monitor screen, a movie, a
// full-screen picture or the current camera's view, first match winning) and draws the
// current caption over the last three. A camera view is rebuilt from scratch each time:
// `drawInput` gathers the view's compositor and camera, poses every figure the camera
// may show (`posed`, with the root motion the current frame has already covered,
// `subframeRoot`), adds the items and fragments of the view and reads the frames of the
// room's animated layers from the scripts' "_<layer>_frame" globals; the compositor then
// paints it all back to front. Nothing here changes the world.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <tuple>

#include "core/picture/Compositor.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/PicturePool.h"
#include "core/picture/SubtitleRenderer.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/picture/PicturePart.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// Nearer than this to the camera, along its forward axis, a figure is left out whole: the
// game did not draw figures that reach into the camera.
constexpr double nearestDrawn = 200;

// Whether every vertex lies more than `nearestDrawn` in front of the camera.
bool clearOfCamera(const std::vector<Scene::Point>& vertices, const Camera& camera) {
    const auto& forward = camera.rows[1];
    for (const Scene::Point& v : vertices) {
        const double depth = (v[0] - camera.pos[0]) * forward[0] + (v[1] - camera.pos[1]) * forward[1] +
                             (v[2] - camera.pos[2]) * forward[2];
        if (!(depth > nearestDrawn)) return false;
    }
    return true;
}

// A full-screen picture: its palette, black elsewhere, its frame at the top-left.
void drawPicture(const PictureArt& art, Framebuffer& into) {
    into.palette.fill(0);
    std::copy_n(art.palette.begin(), std::min<size_t>(art.palette.size(), into.palette.size()), into.palette.begin());
    into.clear(0);
    into.blit(art.frame, 0, 0);
}

}  // namespace

void PicturePart::render(Framebuffer& into) {
    if (show.flic) {
        renderFlic(*show.flic, into);
        return;
    }
    render(world.currentCamera(), into);
}

void PicturePart::render(const std::optional<std::string>& camera, Framebuffer& into) {
    // The picture's threads wake while the figures are posed.
    if (camera) PicturePool::shared().prepare();
    std::optional<DrawInput> input;
    if (camera) input = drawInput(pyUpper(*camera));
    if (!input) {
        into.palette.fill(0);
        into.clear(0);
        return;
    }
    input->compositor->render(input->camera, input->figures, input->frames, world.combat.flatCels(input->camera), into);
}

std::optional<PicturePart::DrawInput> PicturePart::drawInput(const std::string& camera) {
    DrawInput input;
    input.compositor = world.resources->compositor(camera);
    if (!input.compositor) return std::nullopt;

    if (const auto found = world.data.cameras.find(camera); found != world.data.cameras.end()) {
        input.camera = found->second;
    } else {
        // A camera of another level, as a monitor viewport may show.
        const std::optional<LevelIndex>& index = world.resources->levelIndex();
        if (!index) return std::nullopt;
        const auto owner = index->cameraLevel.find(camera);
        if (owner == index->cameraLevel.end()) return std::nullopt;
        const auto level = index->levels.find(owner->second);
        if (level == index->levels.end()) return std::nullopt;
        const auto cam = level->second.cameras.find(camera);
        if (cam == level->second.cameras.end()) return std::nullopt;
        input.camera = cam->second;
    }

    std::vector<const Figure*> shown;
    for (const std::shared_ptr<Figure>& figure : world.figures.values()) {
        if (!figure || !figure->pos || !figure->frames || figure->exploded || !figure->assets) continue;
        if (figure->viewCams &&
            std::find(figure->viewCams->begin(), figure->viewCams->end(), camera) == figure->viewCams->end()) {
            continue;
        }
        shown.push_back(figure.get());
    }
    // The figures are posed on the picture's threads (posing reads the world, which
    // stands still while the picture is made, and the figure types' pose caches, which
    // are locked), each thread every so many figures; they go in the picture in order.
    std::vector<std::optional<std::vector<Scene::Point>>> placed(shown.size());
    std::vector<std::optional<std::array<Scene::Point, 2>>> bounds(shown.size());
    PicturePool& pool = PicturePool::shared();
    const size_t tasks = std::min(shown.size(), size_t(pool.workers()));
    pool.run(tasks, [&](size_t task) {
        for (size_t i = task; i < shown.size(); i += tasks) {
            std::optional<std::vector<Scene::Point>> vertices = posed(*shown[i]);
            if (vertices && clearOfCamera(*vertices, input.camera)) {
                bounds[i] = Scene::bounds(*vertices);
                placed[i] = std::move(vertices);
            }
        }
    });
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!placed[i]) continue;
        const Figure& figure = *shown[i];
        // The mesh stays with the figure type's assets, which the pointer keeps alive.
        std::shared_ptr<const EORMesh> mesh(figure.assets, &figure.assets->assets.mesh);
        DrawFigure drawn{figure.name, std::move(mesh), std::move(*placed[i]), {}, bounds[i]};
        for (const auto& [key, anim] : figure.anim) drawn.anim[key] = int(anim.frame);
        input.figures.push_back(std::move(drawn));
    }
    for (DrawFigure& item : world.combat.itemCels(camera, input.camera)) input.figures.push_back(std::move(item));
    for (DrawFigure& fragment : world.combat.fragmentFigures(input.camera))
        input.figures.push_back(std::move(fragment));

    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        for (const Compositor::Sprite& sprite : input.compositor->sprites) {
            const auto global = machine->globals.find("_" + pyLower(sprite.name) + "_frame");
            if (global != machine->globals.end() && global->second.isInt()) {
                input.frames[sprite.name] = global->second.asInt();
            }
        }
    }
    return input;
}

std::optional<std::vector<Scene::Point>> PicturePart::posed(const Figure& figure) const {
    if (!figure.pos || !figure.assets) return std::nullopt;
    // The held pose, or the figure's own (World::poseState), read where it lies: copying
    // the motion's frames for every picture cost more than posing.
    const std::vector<MotionFrame>* frames = nullptr;
    const std::optional<std::string>* motionName = nullptr;
    int64_t idx = 0;
    double fraction = 0;
    if (figure.heldPose) {
        frames = &figure.heldPose->frames.list();
        motionName = &figure.heldPose->motion;
        idx = figure.heldPose->idx;
        fraction = figure.heldPose->fraction;
    } else {
        if (!figure.frames || figure.frames->empty()) return std::nullopt;
        frames = &figure.frames->list();
        motionName = &figure.motion;
        std::tie(idx, fraction) = World::posePlace(figure);
    }
    if (frames->empty()) return std::nullopt;
    const size_t index = std::min(frames->size() - 1, size_t(std::max<int64_t>(0, idx)));

    WorldAssets& assets = *figure.assets;
    const Motion* motion = *motionName ? assets.assets.motion(**motionName) : nullptr;
    std::vector<Vec3> vertices;
    if (motion && motion->frames.size() == frames->size()) {
        vertices = assets.pose(*motion, int64_t(index), fraction);
    } else {
        vertices = assets.assets.pose((*frames)[index]);
    }
    const Vec3 root = subframeRoot(figure, *frames, int64_t(index), fraction);
    const Vec3& pos = *figure.pos;
    return Scene::place(vertices, {pos[0] + root[0], pos[1] + root[1], pos[2] + root[2]}, -figure.heading);
}

Vec3 PicturePart::subframeRoot(const Figure& figure, const std::vector<MotionFrame>& frames, int64_t index,
                         double fraction) const {
    if (!(fraction > 0) || index < 0 || index + 1 >= int64_t(frames.size())) return {0, 0, 0};
    const Int3& a = frames[size_t(index)].pos;
    const Int3& b = frames[size_t(index) + 1].pos;
    // The root between the two frames, cut toward zero as the game's integers were.
    const int64_t dx = truncated(double(a[0]) + double(int64_t(b[0]) - a[0]) * fraction) - a[0];
    const int64_t dy = truncated(double(a[1]) + double(int64_t(b[1]) - a[1]) * fraction) - a[1];
    const FixedMat m = world.motion.orientation(figure);
    return {double(m[0][0] * dx + m[1][0] * dy) / 256.0, double(m[0][1] * dx + m[1][1] * dy) / 256.0, 0.0};
}

std::shared_ptr<Framebuffer> PicturePart::viewportFrame(const std::string& camera) {
    if (!world.resources->compositor(pyUpper(camera))) return nullptr;
    auto frame = std::make_shared<Framebuffer>();
    render(std::optional<std::string>(camera), *frame);
    return frame;
}

void PicturePart::renderPresentation(Framebuffer& into) {
    if (world.options() && !world.options()->closed) {
        if (world.options()->screen == "credits") {
            into = optionsUnderlay();
            world.monitors.drawCredits(*world.options(), into);
        } else {
            const Framebuffer underlay = optionsUnderlay();
            world.monitors.drawMonitorScreen(world.options()->monitor.get(), into, &underlay);
        }
        return;
    }
    if (world.monitor()) {
        world.monitors.drawMonitorScreen(world.monitor().get(), into, nullptr);
        return;
    }
    if (show.flic) {
        renderFlic(*show.flic, into);
    } else if (const std::optional<PictureArt> art = shownPictureArt()) {
        drawPicture(*art, into);
    } else {
        render(world.currentCamera(), into);
    }
    drawCaption(into);
}

Framebuffer PicturePart::optionsUnderlay() {
    Framebuffer picture;
    if (const std::optional<PictureArt> art = shownPictureArt()) {
        drawPicture(*art, picture);
        return picture;
    }
    if (world.monitor()) {
        world.monitors.drawMonitorScreen(world.monitor().get(), picture, nullptr);
        return picture;
    }
    render(picture);
    drawCaption(picture);
    return picture;
}

void PicturePart::drawCaption(Framebuffer& into) const {
    if (const std::optional<SubtitleEvent> event = captionEvent()) {
        SubtitleRenderer::render(*event, world.resources->captionFont(), world.readableText(), into);
    }
}

std::optional<SubtitleEvent> PicturePart::captionEvent() const {
    const int64_t now = world.machineTick();
    for (auto event = world.audio.subtitleLog.rbegin(); event != world.audio.subtitleLog.rend(); ++event) {
        if (event->tick > now || now >= event->end) continue;
        if (world.settings->subtitles || world.audio.captionHandles.count(event->handle) != 0) return *event;
    }
    return std::nullopt;
}

std::optional<PictureArt> PicturePart::shownPictureArt() const {
    if (!world.shownPicture) return std::nullopt;
    try {
        const std::string file = "ROOMS/" + *world.shownPicture + ".CAM";
        if (!world.resources->game().resolve(file)) return std::nullopt;
        const CAMFile picture(world.resources->game().read(file));
        if (picture.images.empty()) return std::nullopt;
        const FlexEntry& entry = picture.images.front();
        std::vector<CAMFrame> frames = picture.frames(entry);
        if (frames.empty()) return std::nullopt;
        return PictureArt{picture.palette, "rooms/" + pyUpper(*world.shownPicture) + "/" + pyUpper(entry.name) + ".0",
                          std::move(frames.front())};
    } catch (const std::exception&) {
        // Unreadable or not a picture: no art, and no message.
        return std::nullopt;
    }
}

}  // namespace quorvane
