// HiResPack under concurrent use: readers on many threads while the pack build forgets
// rooms as it finishes them. Built on its own (no test support library) so that the
// ThreadSanitizer build compiles only this and the pack reader.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/picture/HDArt.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"

namespace quorvane {
namespace {

TEST(HiResPackThreads, ReadersAndForgettingRunTogether) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quorvane-pack-threads-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root);
    const PixelPackBuilder builder(root);
    constexpr int rooms = 6, entries = 4;
    const auto keyOf = [](int room, int entry) {
        return "rooms/ROOM" + std::to_string(room) + "/E" + std::to_string(entry) + ".0";
    };
    // Every image is (room + 1) x (entry + 1) of colour room * 10 + entry; entry 3 of
    // each room is missing, and one texture is found and one missing.
    for (int r = 0; r < rooms; ++r) {
        for (int e = 0; e < entries - 1; ++e) {
            const int w = r + 1, h = e + 1;
            builder.write(keyOf(r, e), PixelPackBuilder::encode(w, h, Bytes(size_t(w * h), uint8_t(r * 10 + e)),
                                                                Bytes(size_t(w * h), 1)));
        }
    }
    builder.write("tex/00000001", PixelPackBuilder::encode(2, 2, Bytes(4, 5), Bytes(4, 1)));

    HiResPack pack(root, 2);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int64_t> lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random{uint32_t(t)};
            int64_t done = 0;
            while (!stop.load() || done < 2000) {
                const int r = int(random() % rooms), e = int(random() % entries);
                const std::shared_ptr<const CAMFrame> image = pack.frame(keyOf(r, e));
                const bool right = e == entries - 1
                                       ? image == nullptr
                                       : image && image->width == r + 1 && image->height == e + 1 &&
                                             image->pixels == Bytes(size_t((r + 1) * (e + 1)), uint8_t(r * 10 + e));
                if (!right) ++wrong;
                if (!pack.frame("tex/00000001") || pack.frame("tex/00000002")) ++wrong;
                ++done;
            }
            lookups += done;
        });
    }
    std::thread forgetter([&] {
        for (int i = 0; i < 3000; ++i) {
            pack.forgetRoom("room" + std::to_string(i % rooms));
            if (i % 7 == 0) pack.forgetMonitor("MAP");
        }
        stop = true;
    });
    forgetter.join();
    for (std::thread& reader : readers) reader.join();
    std::filesystem::remove_all(root);

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(lookups.load(), 8 * 2000);
}

}  // namespace
}  // namespace quorvane
