// quorvane_write_game: writes the complete synthetic game of the tests into a folder, so
// that the program can be run on it (`quorvane FOLDER`, `quorvane --headless FOLDER`).
// Its starting saves go into GAMEDAT beside the folder, where saving looks for them.
//
// Usage: quorvane_write_game FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/CompleteGame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_write_game FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
        const quorvane::test::CompleteGame game(folder);
        std::printf("wrote the complete game into %s (starting saves in %s)\n", folder.string().c_str(),
                    (folder.parent_path() / "GAMEDAT").string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane_write_game: %s\n", e.what());
        return 1;
    }
}
