/*
 * Lays out files under GAME in a temporary directory, with the save set in GAMEDAT next to it.
 * Each adding method returns the builder so that calls can be chained.
 */
#include "support/GameFolderBuilder.h"

#include <string>

namespace quorvane::test {

// The GAME folder exists even when valid is false, so root() can still be used for tests of
// rejected folders.
GameFolderBuilder::GameFolderBuilder(bool valid) {
    temp_.mkdir("GAME");
    if (valid) {
        file("QUORVANE.EXE", std::string_view("MZ"));
        dir("ROOMS");
    }
}

GameFolderBuilder& GameFolderBuilder::file(std::string_view relative, ByteView bytes) {
    temp_.write("GAME/" + std::string(relative), bytes);
    return *this;
}

GameFolderBuilder& GameFolderBuilder::file(std::string_view relative, std::string_view text) {
    temp_.write("GAME/" + std::string(relative), text);
    return *this;
}

GameFolderBuilder& GameFolderBuilder::dir(std::string_view relative) {
    temp_.mkdir("GAME/" + std::string(relative));
    return *this;
}

GameFolderBuilder& GameFolderBuilder::gamedatFile(std::string_view relative, std::string_view text) {
    temp_.write("GAMEDAT/" + std::string(relative), text);
    return *this;
}

}  // namespace quorvane::test
