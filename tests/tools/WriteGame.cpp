// quorvane_write_game: writes the complete synthetic game of the tests into a folder, so
// that the program can be run on it (`quorvane FOLDER`, `quorvane --headless FOLDER`).
// Its starting saves go into GAMEDAT beside the folder, where saving looks for them.
//
// Usage: quorvane_write_game FOLDER
#include <cstdio>
#include <exception>

#include "support/CompleteGame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_write_game FOLDER\n");
        return 2;
    }
    try {
        const quorvane::test::CompleteGame game(argv[1]);
        std::printf("wrote the complete game into %s (its starting saves in GAMEDAT beside it)\n", argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane_write_game: %s\n", e.what());
        return 1;
    }
}
