// Ticks per second of a level built for the physics: 40 boxes (20 rooms of free space in
// a row, a solid pillar in each), 10 trigger boxes across the first ten rooms (half fire
// once, half every tick, each with a block for the figure walking through it) and 16
// figures walking through their rooms, put back at the start every 300 ticks. The second
// run adds 8 figures that keep colliding: four fall from high up and land, two bouncy
// balls fall and bounce, and two walk into their room's pillar.
#include <benchmark/benchmark.h>

#include <string>

#include "core/world/GameSession.h"
#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace {

using namespace quorvane;

constexpr int rooms = 20;
constexpr int triggerCount = 10;
constexpr int walkers = 16;
constexpr int32_t roomWidth = 4000;

test::LevelWriter physicsLevel() {
    test::LevelWriter level;
    level.version();
    for (int i = 0; i < rooms; ++i) {
        const int32_t x = i * roomWidth;
        level.add("PHYS", test::LevelRecords::phys("ROOM" + std::to_string(i), {x, 0, 0}, {x + roomWidth, 8000, 3000}, 0));
        level.add("PHYS",
                  test::LevelRecords::phys("PILLAR" + std::to_string(i), {x + 500, 6000, 0}, {x + 900, 6400, 3000}, 1));
    }
    for (int i = 0; i < triggerCount; ++i) {
        const int32_t x = i * roomWidth;
        level.add("IMAG", test::LevelRecords::imag("T" + std::to_string(i), {x + 1000, 3000, 0},
                                                   {x + 3000, 3200, 1000}, uint8_t(i % 2), ""));
    }
    return level;
}

std::string triggerBlocks() {
    std::string source;
    for (int i = 0; i < triggerCount; ++i) {
        const std::string name = "T" + std::to_string(i);
        source += "{ " + name + "\n  ~0 = 1\n}\n";
        source += "{ " + name + "_W" + std::to_string(i) + "\n  ~0 = 1\n}\n";
    }
    return source;
}

Vec3 start(int i) { return Vec3{double(i * roomWidth + 2000), 7000, 0}; }

// The colliding figures, in the last rooms: fallers, balls, then walkers at the pillar.
Vec3 collidingStart(int i) {
    const double x = double((rooms - 1 - i) * roomWidth);
    if (i < 6) return Vec3{x + 2000, 4000, 2500};
    return Vec3{x + 700, 7000, 0};
}

void physicsTicks(benchmark::State& state) {
    test::SyntheticGame game;
    test::MotionFigure::addTo(game.builder);
    game.level("PHYSICS", physicsLevel());
    game.script("PHYSICS.SCP", triggerBlocks());
    game.builder.file("SCRIPT/PHYSICS.LVL", test::levelList({"PHYSICS.scr"}));
    const auto session = std::make_shared<GameSession>(game.resources(), "PHYSICS", std::nullopt, std::nullopt);
    World& world = *session->world;
    std::vector<std::shared_ptr<Figure>> figures;
    for (int i = 0; i < walkers; ++i) {
        const std::string name = "W" + std::to_string(i);
        auto figure = std::make_shared<Figure>(name, test::MotionFigure::defaultType,
                                               world.resources->asset(test::MotionFigure::defaultType), start(i), 0.0,
                                               512, 200, std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        figure->setMotion("WALK", true, false, false, false);
        world.figures.set(name, figure);
        session->vm->objects[world.objectKey(name)][0] = ScriptValue(int64_t(100));
        figures.push_back(figure);
    }
    std::vector<std::shared_ptr<Figure>> colliding;
    for (int i = 0; i < (state.range(0) != 0 ? 8 : 0); ++i) {
        const std::string name = "C" + std::to_string(i);
        auto figure = std::make_shared<Figure>(name, test::MotionFigure::defaultType,
                                               world.resources->asset(test::MotionFigure::defaultType),
                                               collidingStart(i), 0.0, 512, 200, std::nullopt, std::nullopt,
                                               std::map<std::string, TextureAnim>{});
        figure->setMotion(i < 6 ? "STAND" : "WALK", true, false, false, false);
        figure->bouncy = i == 4 || i == 5;
        world.figures.set(name, figure);
        session->vm->objects[world.objectKey(name)][0] = ScriptValue(int64_t(100));
        colliding.push_back(figure);
    }
    world.setPlayerName("W0");
    int64_t tick = 0;
    for (auto _ : state) {
        if (tick++ % 300 == 0) {
            for (int i = 0; i < walkers; ++i) figures[size_t(i)]->pos = start(i);
            for (size_t i = 0; i < colliding.size(); ++i) {
                colliding[i]->pos = collidingStart(int(i));
                colliding[i]->vx = colliding[i]->vy = colliding[i]->vz = 0;
                colliding[i]->falling = false;
            }
        }
        session->tick();
    }
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fired"] = double(world.events.size());
}
BENCHMARK(physicsTicks)->Arg(0)->Arg(1);

}  // namespace
